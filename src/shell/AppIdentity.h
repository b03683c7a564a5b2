#pragma once
// The application's name and icon, as the desktop and the window manager see
// them. Set once, right after the application object exists.
void setApplicationIdentity();
