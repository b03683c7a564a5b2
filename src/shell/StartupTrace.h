#pragma once
// For start-up measurements: with QUILLMERE_REPORT_STARTUP set, one line on
// standard error at each step of the start, "quillmere-startup SECONDS STEP",
// SECONDS on the monotonic clock (the clock the benchmark's driver and the
// content server's arrival log read), so that the start can be laid out from
// the process's start to the first slide.
class TChromium;

namespace startuptrace {
void step(const char *name);
// The window's steps that come from its browsers: each browser's creation, the
// first loads started in the exam and course browsers, the first slide's load finished.
void followBrowsers(TChromium *course, TChromium *exam, TChromium *resources);
} // namespace startuptrace
