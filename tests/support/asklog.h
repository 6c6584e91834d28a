/*
 * Answers the workflow's message boxes and dialogs through guard, logging each message text and
 * returning queued answers before any default.
 */
#pragma once
// Answers the workflow's message boxes and records their texts.
#include "workflow/dialogs.h"

#include <QStringList>
#include <deque>

struct AskLog {
    QStringList texts;
    std::deque<QMessageBox::StandardButton> answers; // next answers; default: the first button offered
    wfdialogs::ExecHandler exec;
    // Both handlers capture this, so an AskLog must stay where it is while guard exists.
    wfdialogs::Override guard{[this](QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons buttons) {
                                  texts << text;
                                  if (!answers.empty()) {
                                      const auto a = answers.front();
                                      answers.pop_front();
                                      return a;
                                  }
                                  // Without a queued answer Ok wins, then Yes; a Yes/No box gets
                                  // Yes, and one offering neither gets Cancel.
                                  for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
                                      if (buttons & b)
                                          return b;
                                  return QMessageBox::Cancel;
                              },
                              [this](QDialog *d) { return exec ? exec(d) : 0; }};
};
