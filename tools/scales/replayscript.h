#pragma once
// The replay script of voren-scales: one line per 10 ms tick holding, in
// hex, the bytes that reach the FIFO before that tick (empty: none);
// "wait MS" is MS/10 empty ticks; "show" / "hide" open or close the dialog;
// lines starting with '#' are comments.
#include <QByteArray>
#include <QString>
#include <vector>

struct ScriptStep {
    enum Kind { Tick, Show, Hide } kind = Tick;
    QByteArray bytes; // for Tick
};

// Parses the whole script; on a bad line returns false and sets error (a
// Russian message naming the line).
bool parseReplayScript(const QByteArray &text, std::vector<ScriptStep> *steps, QString *error);
