#pragma once
// The balance parsers: one per model id, each a function of the line buffer
// and the state of the dialog, run once per timer tick after the tick's bytes
// were read. No widgets: the dialog and the replay tool mirror the state.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace scales {

extern const char *const kWaitText;       // "Ожидайте"
extern const char *const kConvertError;   // "Ошибка преобразования"
extern const char *const kOverloadText;   // "Перегрузка"
extern const char *const kNegativeText;   // "Отр. вес"
extern const char *const kTeachingText;   // "Установите груз и запишите его вес"

// What the parsers show on the dialog.
struct ScaleView {
    QString currw;
    QString labeldiff;
    bool stable = true;        // Panel1: button face (true) or pale yellow
    bool teachingText = false; // currw holds the teaching prompt (small font)
};

// The OHAUS 5202 jump filter; it follows the balance also while hidden.
struct OhausFilter {
    double prevWeight = 0.0;
    bool readingAccepted = true;
    std::int64_t lastReadingMs = 0; // clock time of the last converted reading
    std::int64_t errorDelayMs = 5000;
};

struct ParserState {
    QByteArray B;            // lineBuffer: one char per received byte
    double curWeight = 0.0;  // last converted reading
    ScaleView view;
    OhausFilter ohaus;
    // The good reading on screen now, exactly as shown (rounded), and when it
    // was shown; empty while the screen holds no reading that may be taken.
    std::optional<double> shownWeight;
    std::int64_t shownAtMs = 0;
    // Teaching mode: the raw bytes to append to the capture file.
    QByteArray teachingCapture;
};

// What a parser reads from the dialog and the processing screen.
struct ParseEnv {
    bool visible = true;
    bool labeldiffVisible = false;
    QString bottleText;  // the bottle-weight cell of the column (row 2)
    QLocale locale;      // the regional format: separator, bottle weight
    std::int64_t nowMs = 0;
};

// Runs the parser of `model` on state.B. Returns true when the tick ends
// here (the 1500-character rule is then skipped). Ids without a parser do
// nothing.
bool parseLine(int model, ParserState &state, const ParseEnv &env);

// True when the model id has a parser (0..12 and 255).
bool hasParser(int model);

} // namespace scales
