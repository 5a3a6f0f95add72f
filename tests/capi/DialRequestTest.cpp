// Dialling requests of other programs: the request's wire form, the
// conditions under which a component receives them, and what reaches
// OnRequestCall.

#include "CapiTestSupport.h"
#include "DialRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- Wire form --------------------------------------------------------------

TEST(DialRequestForm, RoundTrip)
{
    const TDialRequest request{QStringLiteral("0301234"), QStringLiteral("Büro")};
    const QByteArray bytes = EncodeDialRequest(request);
    TDialRequest parsed;
    EXPECT_EQ(ParseDialRequest(bytes, &parsed), TDialParse::Complete);
    EXPECT_EQ(parsed, request);
    // Every proper prefix of a valid request, including the empty one, must parse as Incomplete
    // rather than Invalid, so a reader can keep waiting for more bytes until the whole request has
    // arrived. The loop stops short of bytes.size(), so the full request is checked only by the
    // parse above.
    for (qsizetype length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(ParseDialRequest(bytes.left(length)), TDialParse::Incomplete) << length;
}

TEST(DialRequestForm, MalformedBytesAreInvalid)
{
    // A well-formed request, used below to build inputs that run past a complete request: two
    // requests back to back, or one trailing byte.
    const QByteArray good = EncodeDialRequest({QStringLiteral("1"), QStringLiteral("A")});
    // Input that is wrong from its first bytes is rejected at once, not held as Incomplete.
    EXPECT_EQ(ParseDialRequest(QByteArray("VDX1")), TDialParse::Invalid);
    EXPECT_EQ(ParseDialRequest(QByteArray("GET / HTTP/1.0\r\n")), TDialParse::Invalid);
    EXPECT_EQ(ParseDialRequest(good + good), TDialParse::Invalid); // two requests are not one
    // Even one byte past the end of a complete request makes the whole input Invalid, so trailing
    // data is never ignored.
    EXPECT_EQ(ParseDialRequest(good + 'x'), TDialParse::Invalid);
    // A field that would end beyond the largest request fails at once.
    EXPECT_EQ(ParseDialRequest(QByteArray("VDR1\xFF\xFF", 6)), TDialParse::Invalid);
    // Not UTF-8.
    EXPECT_EQ(ParseDialRequest(QByteArray("VDR1\x01\x00\xFF\x00\x00", 9)), TDialParse::Invalid);
    // Input longer than kMaxDialRequestSize is refused by size alone, whatever its content.
    EXPECT_EQ(ParseDialRequest(QByteArray(kMaxDialRequestSize + 1, 'V')), TDialParse::Invalid);
}

TEST(DialRequestForm, TooLongToEncode)
{
    // Encoding signals failure with an empty array. Both fields are ASCII, so 600 characters each
    // is too large while 500 each fits, which puts the size limit between those two lengths.
    EXPECT_TRUE(EncodeDialRequest({QString(600, u'1'), QString(600, u'N')}).isEmpty());
    EXPECT_FALSE(EncodeDialRequest({QString(500, u'1'), QString(500, u'N')}).isEmpty());
}

// --- The receiving component -------------------------------------------------

struct TRequestCall {
    // The first argument OnRequestCall received. A dial request belongs to no call, so the tests
    // expect 0 here.
    uint32_t PLCI_NCCI;
    QString Number;
    QString Name;
    // Recorded inside the handler, because the request is sent from another thread but must reach
    // OnRequestCall on the application's main thread.
    bool onMainThread;
};

// Sends from another thread, as another program would, while this thread
// serves the component.
TDialResult Send(const QByteArray& bytes, const QString& path = DialSocketPath())
{
    // Atomic because the sender thread writes it while this thread reads it in the pump condition.
    std::atomic<bool> done{false};
    TDialResult result = TDialResult::NotTaken;
    // The send runs on its own thread because the component is served by this thread's event
    // pumping. Sending from here would block the loop that has to take the request.
    std::thread sender([&] {
        result = SendDialRequest(path, bytes, 3000);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    // Joining only after done is set means result is fully written before it is read. The lambda
    // captures by reference, so the thread must end before result and done leave scope.
    sender.join();
    return result;
}

// Fields too long to encode give an empty array, which is then sent as an empty request.
TDialResult Send(const QString& number, const QString& name)
{
    return Send(EncodeDialRequest({number, name}));
}

class DialRequests : public SimCapiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        // The runtime folder is restricted to its owner, as XDG runtime directories are required
        // to be.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old value is saved and XDG_RUNTIME_DIR is pointed at the temporary folder before the
        // base SetUp opens anything. DialSocketPath and every recipient's socket therefore land in
        // a folder the tests can inspect and discard; TearDown restores the old value.
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        SimCapiTest::SetUp();
        // Telephony among the incoming calls is one of the three conditions that DialConditions
        // shows a recipient needs.
        capi->setIncomingCalls({TCIPMask::Telephony});
        // The handler must be assigned before Open, because a component without OnRequestCall does
        // not listen.
        Listen(*capi, calls);
    }

    void TearDown() override
    {
        // The base teardown runs first, so the component closes while the variable still names the
        // temporary folder.
        SimCapiTest::TearDown();
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
    }

    static void Listen(TCapi20& component, std::vector<TRequestCall>& into)
    {
        // The handler keeps a reference to the vector, so the vector must live as long as the
        // component can call the handler. Each test declares both in the same scope.
        component.OnRequestCall = [&into](uint32_t plciNcci, const QString& number, const QString& name) {
            into.push_back({plciNcci, number, name, QThread::currentThread() == qApp->thread()});
        };
    }

    bool WaitForCalls(size_t count)
    {
        // Returns false if fewer than count calls arrived before PumpUntil gives up at its limit
        // of 3000. Reaching the count earlier ends the wait at once.
        return PumpUntil([&] { return calls.size() >= count; }, 3000);
    }

    // QTemporaryDir deletes the folder and anything left in it when the fixture is destroyed.
    QTemporaryDir runtime;
    QByteArray previousRuntime;
    std::vector<TRequestCall> calls;
};

TEST_F(DialRequests, RequestBecomesOnRequestCall)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(capi->ReceivesDialRequests());
    EXPECT_EQ(Send(QStringLiteral("0301234"), QStringLiteral("Office")), TDialResult::Taken);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls[0].PLCI_NCCI, 0u);
    EXPECT_EQ(calls[0].Number, QStringLiteral("0301234"));
    EXPECT_EQ(calls[0].Name, QStringLiteral("Office"));
    EXPECT_TRUE(calls[0].onMainThread);
}

TEST_F(DialRequests, FieldsAreClippedAtNulAndLength)
{
    ASSERT_TRUE(Open());
    // The number is 84 characters long and is expected clipped to 80, that is 79 ones and "2". The
    // name stops at the NUL, giving "Jane".
    const QString number = QString(79, u'1') + QStringLiteral("23456");
    const QString name = QStringLiteral("Jane") + QChar(0) + QStringLiteral("hidden");
    EXPECT_EQ(Send(number, name), TDialResult::Taken);
    // Here the NUL cuts the number to "12", and the 45-character name is clipped to 40.
    EXPECT_EQ(Send(QStringLiteral("12") + QChar(0) + QStringLiteral("34"), QString(45, u'N')), TDialResult::Taken);
    // A character outside the BMP is not cut in half.
    EXPECT_EQ(Send(QStringLiteral("1"), QString(39, u'N') + QStringLiteral("\U0001F600")), TDialResult::Taken);
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(calls[0].Number, QString(79, u'1') + u'2');
    EXPECT_EQ(calls[0].Name, QStringLiteral("Jane"));
    EXPECT_EQ(calls[1].Number, QStringLiteral("12"));
    EXPECT_EQ(calls[1].Name, QString(40, u'N'));
    // The emoji takes UTF-16 units 40 and 41, so a clip to 40 units would split it. The whole
    // character is dropped instead, leaving 39.
    EXPECT_EQ(calls[2].Name, QString(39, u'N'));
}

TEST_F(DialRequests, MalformedRequestsAreDroppedWithoutEffect)
{
    ASSERT_TRUE(Open());
    const QByteArray good = EncodeDialRequest({QStringLiteral("1"), QStringLiteral("A")});
    // Each malformed send is answered NotTaken, so the sender learns that the request was refused.
    EXPECT_EQ(Send(QByteArray("hello")), TDialResult::NotTaken);
    EXPECT_EQ(Send(good + good), TDialResult::NotTaken);
    EXPECT_EQ(Send(QByteArray(4096, 'V')), TDialResult::NotTaken);
    EXPECT_EQ(Send(good.left(good.size() - 1)), TDialResult::NotTaken); // never completes: timed out
    // An empty send is refused too, not treated as a request.
    EXPECT_EQ(Send(QByteArray()), TDialResult::NotTaken);
    // A condition that never holds makes PumpUntil serve events for its full limit. Any request
    // wrongly passed on gets time to reach OnRequestCall before the check below.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(calls.empty());
    // The component still serves the next well-formed request.
    EXPECT_EQ(Send(good), TDialResult::Taken);
    EXPECT_TRUE(WaitForCalls(1));
}

TEST_F(DialRequests, ReleaseClosesTheRecipient)
{
    ASSERT_TRUE(Open());
    // Closing the device must take the recipient down with it: no socket at DialSocketPath and
    // nothing left in the runtime folder.
    capi->CloseDevice();
    EXPECT_FALSE(capi->ReceivesDialRequests());
    EXPECT_FALSE(QFile::exists(DialSocketPath()));
    // With no socket present, the sender gets NoneListening, which is distinct from NotTaken.
    EXPECT_EQ(Send(QStringLiteral("1"), QString()), TDialResult::NoneListening);
    // QDir::System is needed here, because otherwise the listing would not include socket files.
    EXPECT_TRUE(QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
}

// One combination of the three conditions. The label becomes the generated test's name.
struct TConditionCase {
    const char* label;
    bool doRegister;
    bool telephony;
    bool eventAssigned;
};

class DialConditions : public DialRequests, public ::testing::WithParamInterface<TConditionCase> {};

TEST_P(DialConditions, WithoutAllThreeNothingListens)
{
    const TConditionCase& c = GetParam();
    capi->setDoRegisterRequestRecipient(c.doRegister);
    // Fax stays in the mask in both branches, so the only thing this case varies is whether
    // Telephony is present.
    capi->setIncomingCalls(c.telephony ? TCIPMasks{TCIPMask::Telephony, TCIPMask::Fax_G2_G3}
                                       : TCIPMasks{TCIPMask::Fax_G2_G3});
    // Clears the handler that SetUp's Listen assigned.
    if (!c.eventAssigned)
        capi->OnRequestCall = nullptr;
    ASSERT_TRUE(Open());
    // Only the case that meets all three conditions listens.
    const bool all = c.doRegister && c.telephony && c.eventAssigned;
    EXPECT_EQ(capi->ReceivesDialRequests(), all);
    EXPECT_EQ(Send(QStringLiteral("1"), QString()), all ? TDialResult::Taken : TDialResult::NoneListening);
}

INSTANTIATE_TEST_SUITE_P(
    Dial, DialConditions,
    ::testing::Values(TConditionCase{"AllMet", true, true, true},
                      TConditionCase{"NotAsked", false, true, true},
                      TConditionCase{"NoTelephony", true, false, true},
                      TConditionCase{"NoEvent", true, true, false}),
    [](const ::testing::TestParamInfo<TConditionCase>& param) { return std::string(param.param.label); });

TEST_F(DialRequests, TraceWindowSettingsOpenNoRecipient)
{
    // An empty set of incoming calls still opens the device but sets up no recipient.
    capi->setIncomingCalls({});
    ASSERT_TRUE(Open());
    EXPECT_FALSE(capi->ReceivesDialRequests());
    EXPECT_FALSE(QFile::exists(DialSocketPath()));
}

TEST_F(DialRequests, OnlyTheLastRegisteredComponentReceives)
{
    ASSERT_TRUE(Open());
    TCapi20 second;
    std::vector<TRequestCall> secondCalls;
    second.setIncomingCalls({TCIPMask::Telephony});
    Listen(second, secondCalls);
    ASSERT_TRUE(second.OpenDevice(kSimLibrary));
    // The newer registration takes the requests even though the first component is still open.
    EXPECT_EQ(Send(QStringLiteral("2"), QString()), TDialResult::Taken);
    ASSERT_TRUE(PumpUntil([&] { return secondCalls.size() == 1; }, 3000));
    // The first one's release leaves the second one's name alone.
    capi->CloseDevice();
    EXPECT_EQ(Send(QStringLiteral("3"), QString()), TDialResult::Taken);
    ASSERT_TRUE(PumpUntil([&] { return secondCalls.size() == 2; }, 3000));
    // The first component never received a request while the newer one was registered.
    EXPECT_TRUE(calls.empty());
    second.CloseDevice();
    EXPECT_EQ(Send(QStringLiteral("4"), QString()), TDialResult::NoneListening);
}

// A host that closes its recipient hands the requests back to the one
// registered before it, which still listens.
TEST_F(DialRequests, ClosingTheNewestHandsRequestsBackToTheOneBefore)
{
    ASSERT_TRUE(Open());
    TCapi20 second;
    std::vector<TRequestCall> secondCalls;
    second.setIncomingCalls({TCIPMask::Telephony});
    Listen(second, secondCalls);
    ASSERT_TRUE(second.OpenDevice(kSimLibrary));
    TCapi20 third;
    std::vector<TRequestCall> thirdCalls;
    third.setIncomingCalls({TCIPMask::Telephony});
    Listen(third, thirdCalls);
    ASSERT_TRUE(third.OpenDevice(kSimLibrary));

    // Closing the newest component hands requests back to second, and later, once second closes,
    // to the first component (calls).
    third.CloseDevice();
    EXPECT_EQ(Send(QStringLiteral("1"), QString()), TDialResult::Taken);
    ASSERT_TRUE(PumpUntil([&] { return secondCalls.size() == 1; }, 3000));
    second.CloseDevice();
    EXPECT_EQ(Send(QStringLiteral("2"), QString()), TDialResult::Taken);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls[0].Number, QStringLiteral("2"));
    EXPECT_TRUE(thirdCalls.empty());
    capi->CloseDevice();
    // Once the last recipient closes, the socket path is gone as well.
    EXPECT_FALSE(QFile::exists(DialSocketPath()));
}

// A recipient whose process died left its socket behind; it is newer than
// the one still listening but is passed over.
TEST_F(DialRequests, RecipientOfAProcessThatDiedIsPassedOver)
{
    ASSERT_TRUE(Open());
    // Forking and reaping a child that exits at once yields a process id that no live process
    // holds.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // A name of the form DialSocketPath-<pid>-1, built with the dead child's id.
    const QByteArray stale = QFile::encodeName(DialSocketPath() + QStringLiteral("-%1-1").arg(child));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(stale.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, stale.constData(), size_t(stale.size()));
    // Binding creates the socket file. Closing the descriptor without unlinking leaves a file that
    // nobody listens on, as a process that died would.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);

    TCapi20 second;
    std::vector<TRequestCall> secondCalls;
    second.setIncomingCalls({TCIPMask::Telephony});
    Listen(second, secondCalls);
    // Opening and closing second puts a live registration after the stale one. The request must
    // then skip the stale socket and reach the first component.
    ASSERT_TRUE(second.OpenDevice(kSimLibrary));
    second.CloseDevice();
    EXPECT_EQ(Send(QStringLiteral("7"), QString()), TDialResult::Taken);
    ASSERT_TRUE(WaitForCalls(1));
    capi->CloseDevice();
    QFile::remove(QFile::decodeName(stale));
}

TEST_F(DialRequests, HandlerMayReleaseTheComponent)
{
    // The handler closes its own component from inside OnRequestCall. The test expects this to
    // work, leaving the device closed and nothing listening.
    capi->OnRequestCall = [this](uint32_t, const QString& number, const QString&) {
        calls.push_back({0, number, QString(), true});
        capi->CloseDevice();
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(Send(QStringLiteral("5"), QString()), TDialResult::Taken);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_FALSE(capi->DeviceOpened());
    EXPECT_EQ(Send(QStringLiteral("6"), QString()), TDialResult::NoneListening);
}

} // namespace
