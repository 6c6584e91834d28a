#pragma once
#include <QStringList>

// The command-line switches: each parameter is lowered (ASCII letters only)
// and compared with the four words; anything else is ignored.
struct Switches {
    bool serviceMode = false; // "svcpanl": service panel visible, chart fed
    bool serialtrace = false; // "debugtemp": serial trace "dlog.log"
    bool debugScales = false; // "debugscales": balance logs
    bool debugLog = false;    // "debuglog": operation log entries
};

Switches parseSwitches(const QStringList &parameters);

// The switches of this run (set once at start-up, before the worker starts).
extern Switches g_switches;
