/*
 * Simulates a card's D-channel trace. ManufacturerMessage parses an application's MANUFACTURER
 * requests: a nonzero on-flag starts a session whose own thread runs Play, and a zero flag stops
 * it. Play walks the scenario's steps, sleeping on waits when paced. Deliver packs each frame into
 * a MANUFACTURER indication in the Avm or Korvan layout and hands it to TSimController. Each
 * indication's number stays in Open until Answer removes it; a full window blocks Play until half
 * is answered. Settings and the session map share m_lock, while each session's queue, counters and
 * flags share its own Lock.
 */
#include "TracePlayer.h"

#include "CardHooks.h"
#include "DemoFaults.h"
#include "DemoLines.h"
#include "SimController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vsim {

namespace {

// Command and subcommand bytes at offsets 4 and 5 of a message, as ManufacturerMessage reads them
// and Deliver writes them.
constexpr uint8_t kManufacturer = 0xFF;
constexpr uint8_t kRequest = 0x80;
constexpr uint8_t kIndication = 0x82;
constexpr uint8_t kResponse = 0x83;
constexpr uint8_t kManuAvm[4] = {0x41, 0x56, 0x4D, 0x21};    // 'AVM!'
constexpr uint8_t kManuKorvan[4] = {0x4B, 0x4F, 0x52, 0x56}; // 'KORV'
// Direction word written after the length byte in the Avm form: kKindSent when step.Sent is set,
// else kKindReceived.
constexpr uint16_t kKindSent = 0x0102;
constexpr uint16_t kKindReceived = 0x0101;
// First byte after the Korvan id in every indication Deliver builds.
constexpr uint8_t kKorvanTraceKind = 14;
// SetWindow clamps every window into 1..kMaxWindow.
constexpr uint32_t kMaxWindow = 4096; // far below the 16-bit message numbers

// Offset just past the manufacturer id (8-byte header, 4-byte controller, 4-byte id);
// ManufacturerMessage needs at least this many bytes before it reads the id.
constexpr uint32_t kManuIdEnd = 8 + 4 + 4;
// AVM request: controller, id, class, function, length byte, four data bytes.
constexpr uint32_t kAvmRequestLength = 8 + 4 + 4 + 4 + 4 + 1 + 4;
// KORVAN request: controller, id, two bytes (00 01 on, 00 00 off).
constexpr uint32_t kKorvanRequestLength = 8 + 4 + 4 + 2;

// Pairs a message type octet with the name KorvanHead appends after "Q.931 ".
struct TMessageName {
    uint8_t Type;
    const char* Name;
};
// What the KORVAN form's head line names; the card knows its own traffic.
constexpr TMessageName kMessageNames[] = {
    {0x01, "ALERTING"},         {0x02, "CALL PROCEEDING"}, {0x03, "PROGRESS"},
    {0x05, "SETUP"},            {0x07, "CONNECT"},         {0x0D, "SETUP ACKNOWLEDGE"},
    {0x0F, "CONNECT ACKNOWLEDGE"}, {0x45, "DISCONNECT"},   {0x4D, "RELEASE"},
    {0x5A, "RELEASE COMPLETE"}, {0x62, "FACILITY"},        {0x6E, "NOTIFY"},
    {0x7B, "INFORMATION"},
};

// Reads four bytes as a little-endian value, e.g. 81 00 00 00 gives 0x81, which
// ManufacturerMessage masks to controller 1; the caller must have checked that four bytes are
// there.
uint32_t Dword(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Low byte first, e.g. 0x0102 is appended as 02 01, the order Dword reads back.
void AddWord(std::vector<uint8_t>& message, uint16_t value)
{
    message.push_back(uint8_t(value));
    message.push_back(uint8_t(value >> 8));
}

// Low word first, so all four bytes come out little-endian.
void AddDword(std::vector<uint8_t>& message, uint32_t value)
{
    AddWord(message, uint16_t(value));
    AddWord(message, uint16_t(value >> 16));
}

// Builds the head line of a Korvan indication, falling back to plain "Q.921" or "Q.931" when the
// frame is too short or its type octet is not in kMessageNames.
std::string KorvanHead(const std::vector<uint8_t>& frame)
{
    // Layer-2 header: 3 octets for U frames, else 4.
    if (frame.size() < 3)
        return "Q.921";
    // Both low bits of the third octet set select a 3-octet header, e.g. 0x03 gives 3 and 0x01
    // gives 4.
    const size_t header = (frame[2] & 3) == 3 ? 3 : 4;
    if (frame.size() <= header)
        return "Q.921";
    if (frame[header] == 0x0F)
        return "TEI management";
    if (frame[header] != 0x08)
        return "Q.921";
    // The call reference length comes from the low nibble of the octet after the one tested above;
    // when that octet is missing it is 0, typeAt then lies past the end and the result is "Q.931".
    const size_t crLength = header + 1 < frame.size() ? (frame[header + 1] & 0x0F) : 0;
    // Example: 4-octet header, call reference length 1, so the type octet is at 4 + 2 + 1 = 7.
    const size_t typeAt = header + 2 + crLength;
    if (typeAt >= frame.size())
        return "Q.931";
    for (const TMessageName& name : kMessageNames)
        if (name.Type == frame[typeAt])
            return std::string("Q.931 ") + name.Name;
    return "Q.931";
}

// Each octet becomes two uppercase hex digits and a space, e.g. 0x0A 0xFF gives "0A FF " with a
// trailing space, three characters per octet as reserved.
std::string HexText(const std::vector<uint8_t>& frame)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(frame.size() * 3);
    for (uint8_t octet : frame) {
        text.push_back(kDigits[octet >> 4]);
        text.push_back(kDigits[octet & 15]);
        text.push_back(' ');
    }
    return text;
}

// Only the exact value "1" turns on the stats line in Released; "true" or "01" do not.
bool StatsWanted()
{
    const char* value = std::getenv("VESSIK_SIM_STATS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}


// The demo never changes: parsed once per controller, not on every registration.
std::shared_ptr<const TTraceScenario> ParsedDemo(uint32_t controller = 1)
{
    // Built once on first use; initialisation of a function-local static is thread-safe in C++.
    static const auto demo = std::make_shared<const TTraceScenario>(ParseScenario(LiveDemo()));
    static std::mutex lock;
    // Indexed by controller number; slots 0 and 1 stay empty because those controllers get the
    // unshifted demo.
    static std::shared_ptr<const TTraceScenario> shifted[kMaxControllers + 1];
    if (controller <= 1 || controller > kMaxControllers)
        return demo;
    std::lock_guard<std::mutex> guard(lock);
    // Built lazily under the lock and then reused, so every call for a controller returns the same
    // pointer, which Start compares by identity.
    if (!shifted[controller])
        shifted[controller] = std::make_shared<const TTraceScenario>(DemoOfController(*demo, controller));
    return shifted[controller];
}

} // namespace

TTracePlayer& TTracePlayer::Instance()
{
    // Function-local static, constructed on first use.
    static TTracePlayer player;
    return player;
}

TTracePlayer::TTracePlayer()
{
    TSimController::Instance(); // outlives the player, whose threads deliver to it
}

TTracePlayer::~TTracePlayer()
{
    // Reset stops and joins every session thread before the map's shared pointers are dropped, so
    // no Play thread outlives its TSession.
    Reset();
}

void TTracePlayer::ManufacturerMessage(uint32_t applId, const uint8_t* message, uint32_t length)
{
    // Needs the 8-byte header and the 4-byte controller; shorter messages and other commands are
    // ignored.
    if (length < 12 || message[4] != kManufacturer)
        return;
    // Message number, little-endian at offsets 6 and 7; a response carrying it settles one open
    // indication.
    const uint16_t number = uint16_t(message[6] | (message[7] << 8));
    if (message[5] == kResponse) {
        Answer(applId, number);
        return;
    }
    if (message[5] != kRequest)
        return;
    // Controller numbers carry the external-equipment flag in bit 7.
    const uint32_t controller = Dword(message + 8) & 0x7F;
    // After masking, 0 and numbers above ControllerCount() are ignored, e.g. 0x80 becomes 0 and is
    // dropped.
    if (controller < 1 || controller > TSimController::Instance().ControllerCount())
        return;
    // The manufacturer id follows the controller; a shorter request has none.
    if (length < kManuIdEnd)
        return;
    const uint8_t* id = message + 12;
    // An Avm request needs kAvmRequestLength bytes: the class at 16 must be 0 and the function at
    // 20 must be 1, and the dword at 25, after the length byte at 24, turns tracing on when
    // nonzero.
    if (std::memcmp(id, kManuAvm, 4) == 0 && length >= kAvmRequestLength) {
        if (Dword(message + 16) != 0 || Dword(message + 20) != 1)
            return; // another AVM function
        if (Dword(message + 25) != 0)
            Start(applId, TForm::Avm, controller);
        else
            Stop(applId);
    } else if (std::memcmp(id, kManuKorvan, 4) == 0 && length == kKorvanRequestLength) {
        if (message[17] != 0)
            Start(applId, TForm::Korvan, controller);
        else
            Stop(applId);
    }
}

std::shared_ptr<const TTraceScenario> TTracePlayer::LoadScenario(bool& looping, bool forScript)
{
    std::optional<std::string> text;
    std::string origin;
    {
        // The settings are copied under m_lock, which is released before any file is read so that
        // file I/O blocks no other caller.
        std::lock_guard<std::mutex> guard(m_lock);
        text = m_scenarioText;
        looping = m_looping == 1;
    }
    bool demo = false;
    if (text) {
        origin = "steered scenario";
    } else if (const char* path = std::getenv("VESSIK_SIM_SCENARIO"); path != nullptr && *path != 0) {
        origin = path;
        std::string error;
        text.emplace();
        // A read failure leaves the text empty, which parses as a scenario with no steps.
        if (!ReadScenarioFile(path, *text, error)) {
            if (forScript) // the registration comes first: said once
                std::fprintf(stderr, "vessik-sim: cannot read the scenario %s: %s\n", path, error.c_str());
            text->clear();
        }
    } else {
        // A scripted card plays no demo of its own.
        demo = !TSimController::Instance().Scripted();
        // On a scripted card the text is empty, so the parsed scenario has no steps.
        text = std::string(demo ? LiveDemo() : std::string_view());
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An m_looping of -1 means unset, and then only the demo loops; 0 or 1 from SetLooping
        // wins.
        if (m_looping < 0)
            looping = demo;
    }
    std::shared_ptr<const TTraceScenario> scenario;
    if (demo) {
        // The demo uses the shared parsed copy, which Start recognises by pointer to pick a
        // per-controller copy.
        scenario = ParsedDemo();
    } else {
        scenario = std::make_shared<const TTraceScenario>(ParseScenario(*text));
    }
    // Errors are printed only by the caller whose kind matches the scenario, so each is printed
    // once; the scenario is still returned to either caller.
    if (forScript != IsScript(*scenario))
        return scenario; // the other player reports them
    for (const std::string& error : scenario->Errors)
        std::fprintf(stderr, "vessik-sim: %s: %s\n", origin.c_str(), error.c_str());
    bool hasFrame = false;
    for (const TTraceStep& step : scenario->Steps)
        hasFrame = hasFrame || !step.IsWait;
    if (!hasFrame)
        looping = false; // a loop of pauses only would never deliver anything
    return scenario;
}

void TTracePlayer::Start(uint32_t applId, TForm form, uint32_t controller)
{
    // A repeat request with the same form and controller returns early; any other request replaces
    // the old session.
    std::shared_ptr<TSession> previous = Find(applId);
    if (previous) {
        std::unique_lock<std::mutex> guard(previous->Lock);
        if (previous->Running && !previous->Stop && previous->Form == form && previous->Controller == controller)
            return; // already tracing: a second request changes nothing
    }
    auto session = std::make_shared<TSession>();
    session->ApplId = applId;
    session->Form = form;
    session->Controller = controller;
    // LoadScenario fills session->Looping through its reference parameter.
    session->Scenario = LoadScenario(session->Looping);
    // Only the unshifted demo is swapped, tested by pointer equality; a steered or file scenario
    // plays unchanged on every controller.
    if (controller > 1 && session->Scenario == ParsedDemo())
        session->Scenario = ParsedDemo(controller);
    // A script scenario leaves the thread idle, and its frames arrive through DeliverFrame.
    session->Idle = IsScript(*session->Scenario);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        session->Paced = m_paced;
        session->Window = m_window;
    }
    if (previous) {
        // Counts go on across trace off and on; the numbers too.
        StopSession(*previous);
        std::lock_guard<std::mutex> guard(previous->Lock);
        session->Counts = previous->Counts;
        session->Open = previous->Open;
        session->NextNumber = previous->NextNumber;
    }
    // Set before the thread starts, so DeliverFrame and Active see the session as tracing at once.
    session->Running = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sessions[applId] = session;
    }
    // Play gets a raw pointer; the map entry, or the local copy held by Released or Reset, keeps
    // the session alive until StopSession has joined.
    session->Thread = std::thread(&TTracePlayer::Play, session.get());
}

void TTracePlayer::StopSession(TSession& session)
{
    {
        std::lock_guard<std::mutex> guard(session.Lock);
        // Stop is set under the session lock so that a waiting Play cannot miss it between testing
        // its predicate and sleeping.
        session.Stop = true;
    }
    session.Wake.notify_all();
    // Joining from the player thread itself would make std::thread report a deadlock error; an
    // already joined thread is not joinable, so a second stop does nothing.
    if (session.Thread.joinable() && session.Thread.get_id() != std::this_thread::get_id())
        session.Thread.join();
}

void TTracePlayer::Stop(uint32_t applId)
{
    if (std::shared_ptr<TSession> session = Find(applId))
        StopSession(*session);
}

void TTracePlayer::Released(uint32_t applId)
{
    std::shared_ptr<TSession> session;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_sessions.find(applId);
        if (it != m_sessions.end()) {
            session = it->second;
            // Erased under m_lock before stopping, so Find no longer returns the session and later
            // answers to it are dropped.
            m_sessions.erase(it);
        }
    }
    VsimTraceCounts counts = {}; // an application that never traced was sent nothing
    if (session) {
        StopSession(*session);
        counts = Snapshot(*session);
        std::lock_guard<std::mutex> guard(m_lock);
        // Kept so that Counts can still report the figures after the application is gone.
        m_lastReleased = counts;
    }
    if (StatsWanted())
        std::fprintf(stderr,
                     "vessik-sim: application %u: %llu indications sent, %llu answered, %llu unanswered, "
                     "%llu answered with a wrong message number\n",
                     unsigned(applId), static_cast<unsigned long long>(counts.Sent),
                     static_cast<unsigned long long>(counts.Answered),
                     static_cast<unsigned long long>(counts.Unanswered),
                     static_cast<unsigned long long>(counts.Wrong));
}

void TTracePlayer::Answer(uint32_t applId, uint16_t messageNumber)
{
    std::shared_ptr<TSession> session = Find(applId);
    if (!session)
        return;
    {
        std::lock_guard<std::mutex> guard(session->Lock);
        // Answers come in order as a rule: the oldest open number first.
        auto it = session->Open.begin();
        // The fast path checks the head of Open; only an out-of-order number costs a linear
        // search.
        if (it == session->Open.end() || *it != messageNumber)
            it = std::find(session->Open.begin(), session->Open.end(), messageNumber);
        if (it == session->Open.end()) {
            // A number that is not open, including a repeated answer, counts as Wrong.
            ++session->Counts.Wrong;
            return;
        }
        session->Open.erase(it);
        ++session->Counts.Answered;
        // A full window is refilled once half of it is answered: waking the
        // player for every single answer would cost a thread switch per frame.
        if (!session->WaitingForAnswers || session->Open.size() > session->Window / 2)
            return;
        // Example: with window 64, Play sleeps at 64 open; the answer that brings Open from 33 to
        // 32 clears the flag and wakes it.
        session->WaitingForAnswers = false;
    }
    // Notified after the lock is released, so Play can take the lock at once.
    session->Wake.notify_all();
}

void TTracePlayer::Play(TSession* session)
{
    const std::vector<TTraceStep>& steps = session->Scenario->Steps;
    size_t next = 0;
    // The lock is held for the whole loop and released only while waiting, so Answer and
    // DeliverFrame run during waits.
    std::unique_lock<std::mutex> guard(session->Lock);
    if (session->Idle) // the script delivers the frames through DeliverFrame
        session->Wake.wait(guard, [session] { return session->Stop; });
    while (!session->Stop) {
        // At the end of the steps it starts over only when looping and there are steps; an empty
        // scenario always ends.
        if (next == steps.size()) {
            if (!session->Looping || steps.empty())
                break;
            next = 0;
        }
        const TTraceStep& step = steps[next++];
        if (step.IsMessage)
            continue;
        if (step.IsWait) {
            // Unpaced, waits are skipped, so frames go out back to back, limited only by the
            // window.
            if (session->Paced)
                session->Wake.wait_for(guard, std::chrono::milliseconds(step.WaitMs),
                                       [session] { return session->Stop; });
            continue;
        }
        // Flow control: a full window blocks until answers bring Open down to half, e.g. 64 open
        // waits for 32.
        if (session->Open.size() >= session->Window) {
            session->WaitingForAnswers = true;
            session->Wake.wait(guard, [session] {
                return session->Stop || session->Open.size() <= session->Window / 2;
            });
            session->WaitingForAnswers = false;
        }
        // Stop may have been set during either wait.
        if (session->Stop)
            break;
        if (!Deliver(*session, step))
            break; // the application is gone
    }
    // With Running false, a later Start for the same application replaces the session instead of
    // returning early.
    session->Running = false;
}

bool TTracePlayer::Deliver(TSession& session, const TTraceStep& step)
{
    // Called with the session's lock held; the card's lock is taken inside
    // Deliver only, never the other way round.
    thread_local std::vector<uint8_t> message;
    message.clear();
    // The uint16_t counter wraps from 65535 to 0.
    const uint16_t number = session.NextNumber++;
    // Bytes 0 and 1 hold the total length and are filled in once the message is complete.
    const uint8_t header[8] = {0, 0, 0, 0, kManufacturer, kIndication, uint8_t(number), uint8_t(number >> 8)};
    message.insert(message.end(), header, header + 8);
    AddDword(message, session.Controller);
    if (session.Form == TForm::Avm) {
        message.insert(message.end(), kManuAvm, kManuAvm + 4);
        AddDword(message, 0); // class
        AddDword(message, 1); // function
        // The length byte counts the two-byte direction word plus the frame and stops at 255,
        // while the whole frame is still appended.
        message.push_back(uint8_t(std::min<size_t>(255, step.Frame.size() + 2)));
        AddWord(message, step.Sent ? kKindSent : kKindReceived);
        message.insert(message.end(), step.Frame.begin(), step.Frame.end());
    } else {
        message.insert(message.end(), kManuKorvan, kManuKorvan + 4);
        message.push_back(kKorvanTraceKind);
        // The Korvan form stamps each indication with the local wall-clock time as seven words,
        // from year down to milliseconds.
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        // The millisecond part of the current second, 0..999.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local = {};
        localtime_r(&seconds, &local);
        AddWord(message, uint16_t(local.tm_year + 1900));
        AddWord(message, uint16_t(local.tm_mon + 1));
        AddWord(message, uint16_t(local.tm_mday));
        AddWord(message, uint16_t(local.tm_hour));
        AddWord(message, uint16_t(local.tm_min));
        AddWord(message, uint16_t(local.tm_sec));
        AddWord(message, uint16_t(ms));
        message.push_back(step.Sent ? 1 : 0);
        const std::string head = KorvanHead(step.Frame);
        // The head text is prefixed by its length in one byte; the hex body that follows has no
        // prefix and runs to the end.
        message.push_back(uint8_t(head.size()));
        message.insert(message.end(), head.begin(), head.end());
        const std::string body = HexText(step.Frame);
        message.insert(message.end(), body.begin(), body.end());
    }
    // The total length includes the 8-byte header and is stored little-endian.
    message[0] = uint8_t(message.size());
    message[1] = uint8_t(message.size() >> 8);
    session.Open.push_back(number); // before delivery: the answer may come at once
    ++session.Counts.Sent;
    if (TSimController::Instance().Deliver(session.ApplId, message.data(), uint32_t(message.size())) != kNoError) {
        // On failure the number and the count are taken back, and false ends Play or makes
        // DeliverFrame report Gone.
        session.Open.pop_back();
        --session.Counts.Sent;
        return false;
    }
    return true;
}

TTracePlayer::TFrameResult TTracePlayer::DeliverFrame(uint32_t applId, const TTraceStep& step)
{
    std::shared_ptr<TSession> session = Find(applId);
    if (!session)
        return TFrameResult::NotTracing;
    std::lock_guard<std::mutex> guard(session->Lock);
    // A stopped or finished session takes no frames; the session lock orders this with Answer and
    // StopSession.
    if (!session->Running || session->Stop)
        return TFrameResult::NotTracing;
    return Deliver(*session, step) ? TFrameResult::Delivered : TFrameResult::Gone;
}

bool TTracePlayer::HasScenario()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_scenarioText)
            return true;
    }
    // Same order as LoadScenario without its demo fallback: steered text first, then a nonempty
    // VESSIK_SIM_SCENARIO.
    const char* path = std::getenv("VESSIK_SIM_SCENARIO");
    return path != nullptr && *path != 0;
}

bool TTracePlayer::Paced()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_paced;
}

std::shared_ptr<TTracePlayer::TSession> TTracePlayer::Find(uint32_t applId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_sessions.find(applId);
    // A shared pointer keeps the session alive after m_lock is released, even if Released erases
    // it meanwhile.
    return it == m_sessions.end() ? nullptr : it->second;
}

VsimTraceCounts TTracePlayer::Snapshot(TSession& session)
{
    std::lock_guard<std::mutex> guard(session.Lock);
    VsimTraceCounts counts = session.Counts;
    // Unanswered is not stored but taken from the count of numbers still open.
    counts.Unanswered = session.Open.size();
    return counts;
}

uint32_t TTracePlayer::SetScenario(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (text == nullptr) {
        // Null clears the steering, so LoadScenario falls back to the environment or the demo.
        m_scenarioText.reset();
        return 0;
    }
    m_scenarioText = text;
    // Parsed here only to return its error count, e.g. 0 when the text has no errors; sessions
    // parse it again when they load it.
    return uint32_t(ParseScenario(text).Errors.size());
}

void TTracePlayer::SetLooping(int looping)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Collapses any value to -1 (unset: only the demo loops), 0 or 1.
    m_looping = looping < 0 ? -1 : looping > 0 ? 1 : 0;
}

void TTracePlayer::SetPaced(bool paced)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paced = paced;
}

void TTracePlayer::SetWindow(uint32_t window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // E.g. 0 becomes 1 and 10000 becomes 4096.
    m_window = std::clamp<uint32_t>(window, 1, kMaxWindow);
}

bool TTracePlayer::Active(uint32_t applId)
{
    // applId 0 stands for the controller's newest application.
    std::shared_ptr<TSession> session = Find(applId == 0 ? TSimController::Instance().NewestApplication() : applId);
    if (!session)
        return false;
    std::lock_guard<std::mutex> guard(session->Lock);
    return session->Running && !session->Stop;
}

VsimTraceCounts TTracePlayer::Counts(uint32_t applId)
{
    std::shared_ptr<TSession> session = Find(applId == 0 ? TSimController::Instance().NewestApplication() : applId);
    if (session)
        return Snapshot(*session);
    std::lock_guard<std::mutex> guard(m_lock);
    // With no live session, the figures of the last released application are returned.
    return m_lastReleased;
}

void TTracePlayer::Reset()
{
    std::map<uint32_t, std::shared_ptr<TSession>> sessions;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapped out under m_lock and stopped afterwards, so no thread is joined while m_lock is
        // held.
        sessions.swap(m_sessions);
        m_scenarioText.reset();
        m_looping = -1;
        m_paced = true;
        m_window = 64;
        m_lastReleased = {};
    }
    for (auto& entry : sessions)
        StopSession(*entry.second);
}

} // namespace vsim

extern "C" {

uint32_t VsimTraceSetScenario(const char* text) { return vsim::TTracePlayer::Instance().SetScenario(text); }
void VsimTraceSetLooping(int looping) { vsim::TTracePlayer::Instance().SetLooping(looping); }
// Any nonzero value means paced.
void VsimTraceSetPaced(int paced) { vsim::TTracePlayer::Instance().SetPaced(paced != 0); }
void VsimTraceSetWindow(uint32_t window) { vsim::TTracePlayer::Instance().SetWindow(window); }
int VsimTraceActive(uint32_t applId) { return vsim::TTracePlayer::Instance().Active(applId) ? 1 : 0; }

void VsimTraceGetCounts(uint32_t applId, VsimTraceCounts* counts)
{
    // A null counts pointer is ignored.
    if (counts != nullptr)
        *counts = vsim::TTracePlayer::Instance().Counts(applId);
}

void VsimTraceReset(void)
{
    vsim::ResetExtensions();
    vsim::InstallHooks(); // a test may have put its own hook in place
}

} // extern "C"
