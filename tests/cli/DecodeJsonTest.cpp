// JSON Lines of `vessik-cli decode --json`: every line parsed by a real JSON
// parser and compared with the memory tree of the same frame (texts, keys and
// fields), for frames of hostile octets; nodes added out of pre-order land
// where they belong; `vessik-cli fields` lists the registry.

#include "FieldText.h"
#include "FieldsCommand.h"
#include "FrameDecoder.h"
#include "FrameWriter.h"
#include "MemoryTree.h"
#include "OutputTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>

namespace {

// The decoded text is thrown away; decoding runs only so that hasError reports a malformed
// sequence, and with the Stateless flag a sequence cut off at the end also counts as an error
// instead of being held back for more input.
bool IsValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Checks that the writer's output is exactly one newline-terminated line of valid UTF-8, then
// parses it. EXPECT is used rather than ASSERT so that every fault is recorded and the caller's
// HasFailure check can name the frame. If the line is not a JSON object, the object returned is
// empty.
QJsonObject ParseLine(const TByteBuffer& out)
{
    const QByteArrayView line(out.Data(), qsizetype(out.Size()));
    EXPECT_TRUE(line.endsWith('\n'));
    // Together with endsWith, a count of one means the terminator is the only raw newline, so any
    // newline inside a text must have been escaped.
    EXPECT_EQ(line.count('\n'), 1); // one object, one line
    EXPECT_TRUE(IsValidUtf8(line));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": "
                                                     << line.toByteArray().toStdString();
    return document.object();
}

// The JSON tree holds the memory tree's nodes: texts, order and nesting.
void ExpectTree(const QJsonArray& array, const TMemoryTree& tree, int parent)
{
    // Collects the indices of the nodes whose parent is `parent`, in index order. The JSON array
    // at this level must list them in that same order; the top level is asked for with -1.
    std::vector<int> children;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
        if (tree.Nodes()[i].parent == parent)
            children.push_back(int(i));
    // ASSERT only leaves this call, so a wrong count stops the comparison at this level, while the
    // caller still goes on with the siblings.
    ASSERT_EQ(size_t(array.size()), children.size());
    for (size_t k = 0; k < children.size(); ++k) {
        const QJsonObject node = array[qsizetype(k)].toObject();
        const TFieldId key = tree.Nodes()[size_t(children[k])].key;
        if (key == kNoField) {
            // QJsonObject::keys comes back sorted, so this checks the exact set of members
            // whatever order the writer used: a node without a field has no "key" member.
            EXPECT_EQ(node.keys(), QStringList({"children", "text"}));
        } else {
            EXPECT_EQ(node.keys(), QStringList({"children", "key", "text"}));
            EXPECT_EQ(node.value("key").toString().toStdString(), FieldDef(key).key);
        }
        // What JSON cannot carry (a lone surrogate) comes back as U+FFFD.
        const QString expected = QString::fromUtf8(tree.Nodes()[size_t(children[k])].text.toUtf8());
        EXPECT_EQ(node.value("text").toString(), expected);
        // Recurses with the child's index as the new parent, so every level of nesting is
        // compared.
        ExpectTree(node.value("children").toArray(), tree, children[k]);
    }
}

// The JSON value each field type is expected to take. Numbers pass through double because a
// QJsonValue holds numbers that way. Signed reinterprets the stored number as int64 first, so an
// all-ones value gives -1. Protocol fields only mark presence, as true. Bytes become lowercase hex
// pairs joined by colons, for example 0x05 0xAB gives "05:ab".
QJsonValue FieldJson(const TField& field)
{
    switch (FieldDef(field.id).type) {
    case TFieldType::Protocol:
        return true;
    case TFieldType::Boolean:
        return field.number != 0;
    case TFieldType::Unsigned:
        return double(field.number);
    case TFieldType::Signed:
        return double(int64_t(field.number));
    case TFieldType::String:
        return QString::fromUtf8(FieldText(field).toUtf8());
    case TFieldType::Bytes:
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(field.data), field.size).toHex(':'));
    }
    // Reached only for a type the switch does not list; it yields a null value.
    return {};
}

// "fields" holds every field of the tree: one member per key, an array in
// frame order for a key seen more than once.
void ExpectFields(const QJsonObject& object, const TMemoryTree& tree)
{
    // Builds the expected object by folding the fields in frame order. A key seen once is stored
    // as a single value, and its second occurrence turns it into a two-element array. For example,
    // digits "123" and then "4" give ["123","4"].
    QJsonObject expected;
    for (const TField& field : tree.Fields()) {
        const QString key = QString::fromLatin1(FieldDef(field.id).key.data(), qsizetype(FieldDef(field.id).key.size()));
        if (!expected.contains(key)) {
            expected.insert(key, FieldJson(field));
        } else {
            QJsonValue value = expected.value(key);
            QJsonArray values = value.isArray() ? value.toArray() : QJsonArray{value};
            values.append(FieldJson(field));
            expected.insert(key, values);
        }
    }
    // Compares whole objects, so both a missing member and an extra one fail.
    EXPECT_EQ(object, expected);
}

// Starts from a fixed 7-octet prefix, then adds 1 to 4 text elements (e counts down from 0..3).
// Each element is an identifier from kTextElements, one length octet, and the text. The text may
// start with a stray continuation octet and then gets up to 11 pieces: two in three from kPieces,
// the rest a random octet.
std::vector<uint8_t> HostileFrame(std::mt19937& random)
{
    // Texts that JSON must escape or that are no UTF-8, in elements that
    // carry text, and octets of any value everywhere else.
    static const char* const kPieces[] = {"\"", "\\", "\n", "\r", "\t", "\b", "\f", "\x01", "\x1F", "\x7F",
                                          "\xC2\x85", "\xE2\x80\xA8", "\xF0\x9F\x93\x9E", "\xF0\x9F", "\xC0\xAF",
                                          "\xED\xA0\x80", "\xFF", "\x80", "/", "<"};
    static const uint8_t kTextElements[] = {0x28, 0x2C, 0x6C, 0x70, 0x4C, 0x74, 0x1C, 0x7E};
    std::vector<uint8_t> frame{0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05};
    for (int e = int(random() % 4); e >= 0; --e) {
        std::string text = random() % 2 ? std::string("\x80") : std::string();
        for (int k = int(random() % 12); k > 0; --k)
            text += random() % 3 ? kPieces[random() % std::size(kPieces)] : std::string(1, char(random()));
        frame.push_back(kTextElements[random() % std::size(kTextElements)]);
        // The length octet and the copied text are both capped at 255, so they agree. For example,
        // a 300-octet text is given length 255 and only its first 255 octets are copied.
        frame.push_back(uint8_t(std::min<size_t>(text.size(), 255)));
        frame.insert(frame.end(), text.begin(), text.begin() + std::min<ptrdiff_t>(ptrdiff_t(text.size()), 255));
    }
    // In a quarter of the frames, each octet, including prefix, identifiers and lengths, is
    // replaced with a chance of 1 in 8, so lengths may no longer match their content.
    if (random() % 4 == 0)
        for (uint8_t& octet : frame)
            if (random() % 8 == 0)
                octet = uint8_t(random());
    return frame;
}

TEST(DecodeJson, EveryLineParsesAndMatchesTheTree)
{
    // A fixed seed produces the same 5000 frames on every run, so a frame index printed on failure
    // can be reproduced.
    std::mt19937 random(1209);
    TFrameWriter writer(TDecodeForm::Json, true);
    TMemoryTree tree;
    TByteBuffer out;
    for (int i = 0; i < 5000; ++i) {
        const std::vector<uint8_t> frame = HostileFrame(random);
        // Cleared each time so that ParseLine sees this frame's line alone.
        out.Clear();
        writer.Frame(out, frame.data(), uint32_t(frame.size()));
        const QJsonObject object = ParseLine(out);
        ASSERT_EQ(object.keys(), QStringList({"fields", "summary", "tree"}));
        EXPECT_EQ(object.value("summary").toString(), FrameSummary(frame.data(), uint32_t(frame.size()), true));
        // The same octets are decoded into the memory tree, which serves as the reference for both
        // "tree" and "fields".
        DecodeFrame(&tree, frame.data(), uint32_t(frame.size()));
        ExpectTree(object.value("tree").toArray(), tree, -1);
        ExpectFields(object.value("fields").toObject(), tree);
        // HasFailure covers every failure so far in this test; FAIL returns at once, so the run
        // stops at the first bad frame and names it.
        if (HasFailure())
            FAIL() << "frame " << i;
    }
}

TEST(DecodeJson, RowMembersAndLinesThatAreNoFrame)
{
    TFrameWriter writer(TDecodeForm::Json, false);
    TByteBuffer out;
    const QByteArray time = "10:15:02,114";
    const QByteArray message = "say \"hi\"\\\t\xE2\x80\xA8";
    const QByteArrayView row[] = {time, "R", message, "00 81 01 0A"};
    const uint8_t frame[] = {0x00, 0x81, 0x01, 0x0A};
    // A row of four members (time, direction, message, octet text) plus row number 12; with a row,
    // three members are added beyond those of a bare frame.
    writer.Frame(out, frame, sizeof frame, row, 12);
    const QJsonObject object = ParseLine(out);
    EXPECT_EQ(object.keys(), QStringList({"direction", "fields", "message", "number", "summary", "time", "tree"}));
    EXPECT_EQ(object.value("number").toInteger(), 12);
    EXPECT_EQ(object.value("fields").toObject().value("lapd.control.n_r").toInteger(), 5);
    EXPECT_EQ(object.value("time").toString(), "10:15:02,114");
    EXPECT_EQ(object.value("direction").toString(), "R");
    // The message holds quotes, a backslash, a tab and a multi-byte sequence, all of which must
    // survive escaping unchanged.
    EXPECT_EQ(object.value("message").toString(), QString::fromUtf8(message));
    // A short row has empty members rather than missing ones.
    out.Clear();
    writer.Frame(out, frame, sizeof frame, std::span(row, 1));
    EXPECT_EQ(ParseLine(out).value("message").toString(), "");

    out.Clear();
    // "0G" is not a hex pair, so the input is no frame. It also carries a control character and
    // ends in a lone high surrogate, which JSON cannot carry and which is expected back replaced.
    const QString input = QString::fromUtf8("08 0G \"\x01\"") + QChar(0xD800);
    writer.NotAFrame(out, input);
    const QJsonObject error = ParseLine(out);
    EXPECT_EQ(error.keys(), QStringList({"error", "input"}));
    EXPECT_EQ(error.value("error").toString(), "not a frame of hex digit pairs");
    EXPECT_EQ(error.value("input").toString(), QString::fromUtf8("08 0G \"\x01\"\xEF\xBF\xBD"));
}

// Decoders add a node's children before its next sibling, but a tree must
// also come out right when one does not.
TEST(DecodeJson, NodesAddedOutOfPreOrderComeOutInPlace)
{
    // Takes the base TDecodeTree so that one call sequence builds both the reference memory tree
    // and each streamed output tree. a1's child is added after b, b1 after that, and a2 after b's
    // subtree, so the order of calls is not pre-order.
    const auto fill = [](TDecodeTree& tree) {
        // Cleared first so the lambda also works on a tree that already holds nodes.
        tree.Clear();
        const TNodeId a = tree.AddChild(kTopLevel, "a");
        const TNodeId a1 = tree.AddChild(a, "a1");
        const TNodeId b = tree.AddChild(kTopLevel, "b");
        tree.AddChild(a1, "a1x \"late\"");
        tree.AddChild(b, "b1");
        tree.AddChild(a, "a2");
        tree.AddChild(99, "unknown parent: top level");
        // A key for a node that others followed: it still shows on that node.
        TField field;
        field.id = FieldIdOf("q931.cause_value");
        tree.AttachField(a1, field);
        field.id = FieldIdOf("lapd.sapi");
        tree.AttachField(b, field);
    };
    TMemoryTree memory;
    fill(memory);
    // Both output forms are checked against the one memory tree: Lines as text, Json through
    // ExpectTree.
    for (const auto form : {TOutputTree::TForm::Lines, TOutputTree::TForm::Json}) {
        TOutputTree tree(form);
        TByteBuffer out;
        // The prefix shows that Begin appends to what the buffer already holds; mid(7) strips
        // those 7 characters before comparing.
        out.AppendLiteral("before ");
        tree.Begin(out);
        fill(tree);
        tree.End();
        const QByteArray text(out.Data(), qsizetype(out.Size()));
        ASSERT_TRUE(text.startsWith("before "));
        if (form == TOutputTree::TForm::Lines) {
            // Every line, the last included, is expected to end in a newline.
            EXPECT_EQ(QString::fromUtf8(text.mid(7)), memory.Lines().join(u'\n') + u'\n');
        } else {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text.mid(7), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
            ExpectTree(document.array(), memory, -1);
        }
    }
}

TEST(DecodeJson, KeysAndFieldsOfARealFrame)
{
    TFrameWriter writer(TDecodeForm::Json, false);
    TByteBuffer out;
    // SETUP with bearer, two called-number elements and a display.
    const QByteArray frame = QByteArray::fromHex("02FF03080105050403809" "0A3700481313233700280342805416E6E6120");
    writer.Frame(out, reinterpret_cast<const uint8_t*>(frame.constData()), uint32_t(frame.size()));
    const QJsonObject object = ParseLine(out);
    const QJsonObject fields = object.value("fields").toObject();
    EXPECT_EQ(fields.value("q931.message_type").toInteger(), 5);
    EXPECT_EQ(fields.value("q931.call_ref").toString(), "05");
    // The default of true makes a missing member fail, instead of passing as false.
    EXPECT_EQ(fields.value("q931.call_ref_flag").toBool(true), false);
    // The two called-number elements give an array in frame order.
    EXPECT_EQ(fields.value("q931.called_party_number.digits").toArray(), (QJsonArray{"123", "4"}));
    EXPECT_EQ(fields.value("q931.display_information").toString(), "Anna ");
    EXPECT_EQ(fields.value("q931").toBool(), true);
    // Children of the first top-level node; the third of them must carry both its text and the key
    // of its field.
    const QJsonArray layer2 = object.value("tree").toArray()[0].toObject().value("children").toArray();
    EXPECT_EQ(layer2[2].toObject().value("text").toString(), "SAPI: 0x00");
    EXPECT_EQ(layer2[2].toObject().value("key").toString(), "lapd.sapi");
}

TEST(DecodeJson, FieldListHasEveryKeyWithTypeAndLabel)
{
    const QList<QByteArray> lines = FieldList().split('\n');
    // FieldList gives one tab-separated line per registry entry: key, type name, label.
    ASSERT_EQ(size_t(lines.size()), FieldRegistry().size() + 1); // the last line ends too
    EXPECT_TRUE(lines.last().isEmpty());
    // The registry's first entry must come first.
    EXPECT_EQ(lines[0], "trace.number\tunsigned\tRow number");
    EXPECT_TRUE(lines.contains("q931.cause_value\tunsigned\tCause value"));
    EXPECT_TRUE(lines.contains("q931.call_ref\tbytes\tCall reference value"));
    EXPECT_TRUE(lines.contains("lapd\tprotocol\tLink Access Procedure, Channel D (LAPD)"));
}

} // namespace
