#include "shell/ErrorReport.h"

int main(int argc, char **argv)
{
    QmApplication app(argc, argv);
    return 0;
}
