#pragma once
// The service forms on a fresh settings store, with the unit's replies played
// through the link's own reply handling into the forms' handlers, as the
// worker would run them.
#include "support/tempdb.h"

#include "db/settings.h"
#include "link/linkstate.h"
#include "link/replyhandler.h"
#include "ui/service/formset.h"
#include "ui/service/sten.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

struct ServiceFixture : testing::Test {
    TempDb tempdb;
    std::unique_ptr<Tformset> formset;
    std::unique_ptr<Tsten> sten;
    comlink::ControllerDialogue dialogue;
    QStringList messages, infos, warnings;
    int restarts = 0;

    void SetUp() override
    {
        comlink::resetShared();
        formset = std::make_unique<Tformset>();
        formset->showMessage = [this](const QString &m) { messages << m; };
        formset->restartLink = [this] { ++restarts; };
        sten = std::make_unique<Tsten>();
        sten->showInfo = [this](const QString &m) { infos << m; };
        sten->showWarning = [this](const QString &m) { warnings << m; };
    }
    void TearDown() override
    {
        formset.reset();
        sten.reset();
        comlink::resetShared();
    }

    // One reply of the unit: address 4, function, data.
    void reply(std::vector<std::uint8_t> bytes)
    {
        bytes.insert(bytes.begin(), 0x04);
        comlink::HandleReply(bytes, dialogue, 0, [this](comlink::SyncHandler h) {
            using comlink::SyncHandler;
            switch (h) {
            case SyncHandler::syncreadtime: formset->syncreadtime(); break;
            case SyncHandler::syncreadsoundlevel: formset->syncreadsoundlevel(); break;
            case SyncHandler::syncreadshim: sten->syncreadshim(); break;
            case SyncHandler::syncreadssid: sten->syncreadssid(); break;
            case SyncHandler::syncreadNvoren: sten->syncreadNvoren(); break;
            default: break;
            }
        });
    }
    void durationReply(int d, int seconds)
    {
        reply({0x06, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(seconds >> 8),
               static_cast<std::uint8_t>(seconds & 0xFF)});
    }
    void heaterReply(int d, int raw)
    {
        reply({0x10, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(raw >> 8),
               static_cast<std::uint8_t>(raw & 0xFF)});
    }
    void nameReply(const QByteArray &sixteen)
    {
        std::vector<std::uint8_t> b{0x08};
        for (char c : sixteen)
            b.push_back(static_cast<std::uint8_t>(c));
        reply(b);
    }

    // A click on a check box or radio button where its box is drawn (a
    // stretched button's middle may be empty space).
    static void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

    static QString setting(const char *key) { return settings::getsettings(QString::fromLatin1(key), QStringLiteral("<none>")); }

    void showFormset()
    {
        formset->show();
        formset->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(formset.get()));
    }
    void showSten()
    {
        sten->show();
        sten->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sten.get()));
    }
};
