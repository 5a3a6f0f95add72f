// The hooks never hold up the recording: a few run at once, the rest wait in
// a short queue and beyond it are dropped, and each is ended at its limit.

#include "CommandHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int ArgumentCount = 1;
char ArgumentText[] = "record_tests";
char* Arguments[] = {ArgumentText, nullptr};

QCoreApplication& Application()
{
    static QCoreApplication* application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(ArgumentCount, Arguments);
    return *static_cast<QCoreApplication*>(application);
}

TEST(CommandHooks, PassesTheEventOnStandardInputAndItsValuesInTheEnvironment)
{
    Application();
    QTemporaryDir dir;
    // Each command writes a file of its own: they run side by side.
    TCommandHooks hooks("{ printf '%s|' \"$VESSIK_CALL_ID\"; cat; } > '" + dir.path() + "'/out.\"$VESSIK_CALL_ID\"");
    for (int id = 1; id <= 3; ++id) {
        QProcessEnvironment values;
        values.insert("VESSIK_CALL_ID", QString::number(id));
        hooks.Run(QByteArray("{\"id\":") + QByteArray::number(id) + "}\n", values);
    }
    hooks.Wait(60000);
    for (int id = 1; id <= 3; ++id) {
        QFile file(dir.filePath(QStringLiteral("out.%1").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray::number(id) + "|{\"id\":" + QByteArray::number(id) + "}\n");
    }
    EXPECT_EQ(hooks.Dropped(), 0u);
}

TEST(CommandHooks, RunsAFewAtOnceQueuesSomeAndDropsTheRest)
{
    Application();
    QTemporaryDir dir;
    // Each command waits until the test lets it go.
    const QString gate = dir.filePath("gate");
    TCommandHooks hooks("while [ ! -e '" + gate + "' ]; do sleep 0.05; done");
    const size_t events = TCommandHooks::kRunningLimit + TCommandHooks::kQueueLimit + 10;
    for (size_t i = 0; i < events; ++i)
        hooks.Run("{}\n", {});
    EXPECT_EQ(hooks.Running(), TCommandHooks::kRunningLimit);
    EXPECT_EQ(hooks.Dropped(), 10u);
    QFile(gate).open(QIODevice::WriteOnly);
    hooks.Wait(120000);
    EXPECT_EQ(hooks.Running(), 0);
    EXPECT_EQ(hooks.TimedOut(), 0u);
}

TEST(CommandHooks, EndsACommandAtItsTimeLimit)
{
    Application();
    TCommandHooks hooks("exec sleep 600", 100);
    hooks.Run("{}\n", {});
    hooks.Run("{}\n", {});
    hooks.Wait(60000);
    EXPECT_EQ(hooks.Running(), 0);
    EXPECT_EQ(hooks.TimedOut(), 2u);
}

TEST(CommandHooks, NoCommandRunsNothing)
{
    TCommandHooks hooks("");
    EXPECT_FALSE(hooks.Enabled());
    hooks.Run("{}\n", {});
    EXPECT_EQ(hooks.Running(), 0);
}

} // namespace
