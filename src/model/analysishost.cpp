/*
 * Holds the single process-wide host pointer that the model reaches through analysisHost().
 */
#include "model/analysishost.h"

namespace {
AnalysisHost *g_host = nullptr; // UI thread only
}

void model::setAnalysisHost(AnalysisHost *host) { g_host = host; }

AnalysisHost *model::analysisHost() { return g_host; }
