// The fleet server's runs and yield, for the engineer at a desk.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "FleetTool.h"
#include "common/win32/AnsiText.h"

int main()
{
    // The lines carry their own CR LF: a text-mode stdout would add a second CR.
    _setmode(_fileno(stdout), _O_BINARY);
    return driftsort::RunFleetTool(driftsort::Utf8Arguments());
}
