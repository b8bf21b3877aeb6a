/*
 * Builds error objects directly and through the reporting functions, then compares their text and
 * HTML forms, the texts for result codes and the written form of UUIDs. FullObject gives the
 * fields distinct values, so a lost or swapped one shows up in a rendering or a getter. The
 * reporting tests go through the shared installed host: ReportError fills an object from its
 * arguments and the reporting object, and the host's record of it is what gets checked.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../support/TestHost.h"
#include "QvErrorObject.h"
#include "QvObjectData.h"
#include "QvSystemError.h"
#include "QvUuid.h"

using QvOrvane::CErrorObject;
using QvOrvane::QvUuid;
using Text = CErrorObject::Text;

namespace {

// The eight trailing bytes are split when written: the first two form the fourth group, 8326, and
// the other six the last group, 00B0D0DBC832.
const QvUuid kRootGuid = {0x49F15682, 0x9614, 0x11D5, {0x83, 0x26, 0x00, 0xB0, 0xD0, 0xDB, 0xC8, 0x32}};
const QvUuid kPartnerGuid = {0x6E92C698, 0x1D1B, 0x4C7A, {0x89, 0xA7, 0x5B, 0x12, 0x9F, 0xC6, 0xC7, 0xDA}};

CErrorObject FullObject()
{
    // The 42 appears as the line, the 1 as the result code whose text ends the rendering, and the
    // 7 as the object kind.
    return CErrorObject(true, 42, 1, -1, 7, kRootGuid, kPartnerGuid, Text("p != NULL"), Text("Src/File.cpp"),
                        Text("Mon Jan  1 10:00:00 2024"), Text("Fn"), Text("Root"), Text("TheRoot"), Text("Partner"),
                        Text("spare"), Text("Prop"), Text("something broke"), Text("YKT_Worker"));
}

}  // namespace

TEST(ErrorObject, DefaultObjectRendersAsNoError)
{
    const CErrorObject error;
    EXPECT_FALSE(error.IsNonFatal());
    EXPECT_EQ(error.GetSubCode(), -1);
    // The line feed behind the message is there even though the message is empty.
    EXPECT_STREQ(QvOrvane::FormatText(error).c_str(), "\nNo error.");
    EXPECT_STREQ(QvOrvane::FormatHtml(error).c_str(), "");
}

TEST(ErrorObject, TextRenderingOfEveryPiece)
{
    // Function, spare text and object kind are set in the object but don't appear here. The last
    // line is the text for result code 1.
    EXPECT_STREQ(QvOrvane::FormatText(FullObject()).c_str(),
                 "something broke\n"
                 "\n"
                 "CONDITION:\t(p != NULL) failed\n"
                 "COMPONENT:\tRoot\nOBJECTNAME:\tTheRoot\nOBJECTGUID:\t{49F15682-9614-11D5-8326-00B0D0DBC832}\n"
                 "PROPERTY:\tProp\n"
                 "PARTNERNAME:\tPartner\nPARTNERGUID:\t{6E92C698-1D1B-4C7A-89A7-5B129FC6C7DA}\n"
                 "FILE:\t\tSrc/File.cpp\nLINE:\t\t42\nFILEMODTIME:\tMon Jan  1 10:00:00 2024\n"
                 "THREAD:\t\tYKT_Worker\n"
                 "No error. Some restrictions apply.");
}

TEST(ErrorObject, HtmlRenderingSkipsEmptyFieldsAndNullGuids)
{
    // The HTML form leaves out condition, file, line and thread, and labels the partner fields
    // differently from the text form.
    EXPECT_STREQ(QvOrvane::FormatHtml(FullObject()).c_str(),
                 "ADDITIONAL INFO: something broke<br/>COMPONENT: Root<br/>OBJECTNAME: TheRoot<br/>"
                 "OBJECTGUID: {49F15682-9614-11D5-8326-00B0D0DBC832}<br/>PROPERTY: Prop<br/>"
                 "PARTNEROBJECTNAME: Partner<br/>"
                 "PARTNEROBJECTGUID: {6E92C698-1D1B-4C7A-89A7-5B129FC6C7DA}<br/>");
    CErrorObject partial = FullObject();
    // Each field is judged by itself: the partner GUID is still printed after the partner name has
    // been emptied, and a null GUID is dropped like an empty text.
    partial.SetObjectGuid(QvOrvane::QvNullUuid);
    partial.SetComponent(Text());
    partial.SetPartnerName(Text());
    EXPECT_STREQ(QvOrvane::FormatHtml(partial).c_str(),
                 "ADDITIONAL INFO: something broke<br/>OBJECTNAME: TheRoot<br/>PROPERTY: Prop<br/>"
                 "PARTNEROBJECTGUID: {6E92C698-1D1B-4C7A-89A7-5B129FC6C7DA}<br/>");
}

TEST(ErrorObject, CopyKeepsEveryField)
{
    const CErrorObject original = FullObject();
    CErrorObject copy;
    // Assigning to an existing object tests the assignment operator; initialising it from the
    // original would use the copy constructor instead.
    copy = original;
    EXPECT_STREQ(QvOrvane::FormatText(copy).c_str(), QvOrvane::FormatText(original).c_str());
    // The text form doesn't show kind, function or spare text, so comparing renderings can't prove
    // they were copied. They are read one by one.
    EXPECT_EQ(copy.GetObjectKind(), 7u);
    EXPECT_TRUE(copy.IsNonFatal());
    EXPECT_STREQ(copy.GetFunction().c_str(), "Fn");
    EXPECT_STREQ(copy.GetSpare().c_str(), "spare");
}

struct CodeText {
    int32_t code;
    const char* text;
};

class ResultCodeText : public ::testing::TestWithParam<CodeText> {};

TEST_P(ResultCodeText, Table)
{
    // The earlier content must be replaced, not added to.
    Text text("old");
    QvOrvane::GetResultCodeText(GetParam().code, text);
    EXPECT_STREQ(text.c_str(), GetParam().text) << GetParam().code;
}

// The values sit at the edges of the ranges. From 10000 upwards and from -10000 downwards codes
// are user-defined; 3, 9999, -10 and -9999 are inside but have no text of their own. INT32_MIN is
// included because its negation doesn't fit into int32_t.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultCodeText,
    ::testing::Values(CodeText{0, "No error."}, CodeText{1, "No error. Some restrictions apply."},
                      CodeText{2, "No error. Operation pending."}, CodeText{3, "Unknown/invalid success code."},
                      CodeText{9999, "Unknown/invalid success code."}, CodeText{10000, "User-defined success code."},
                      CodeText{-1, "Unspecific error."}, CodeText{-3, "Invalid pointer value."},
                      CodeText{-9, "non existing directory path."}, CodeText{-10, "Unknown/invalid error code."},
                      CodeText{-21, "Unknown/invalid error code."},
                      CodeText{-27, "Incompatible content of file or data."}, CodeText{-51, "Mismatched data types"},
                      CodeText{-52, "Object is locked."}, CodeText{-9999, "Unknown/invalid error code."},
                      CodeText{-10000, "User-defined error code."}, CodeText{INT32_MIN, "User-defined error code."},
                      CodeText{INT32_MAX, "User-defined success code."}));

TEST(Uuid, TextForm)
{
    EXPECT_STREQ(QvOrvane::UuidToString(QvOrvane::QvNullUuid).c_str(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_STREQ(QvOrvane::UuidToString(kRootGuid).c_str(), "{49F15682-9614-11D5-8326-00B0D0DBC832}");
    // Exactly 36 characters without braces, leaving no room for a terminator, which is why the
    // length is passed when the string is built.
    char inner[36];
    QvOrvane::UuidToText(kRootGuid, inner);
    EXPECT_EQ(std::string(inner, 36), "49F15682-9614-11D5-8326-00B0D0DBC832");
}

class ReportErrorTest : public ::testing::Test {
protected:
    // Clears reports from earlier tests, because counts are compared below.
    void SetUp() override { host.Take(); }
    QvTest::TestHost& host = QvTest::TestHost::Installed();
};

TEST_F(ReportErrorTest, HostReceivesTheReportWithTheReportingObject)
{
    // The name given here comes back as the component of the report, while the object name comes
    // from the data object.
    static const QvOrvane::CCoClassData kClass = {&kRootGuid, "ScpiDeviceManager"};
    QvOrvane::CObjectData data(&kClass);
    data.m_ObjectName = Text("Manager 1");
    data.m_nObjectKind = 3;
    QvOrvane::CObjectDataReferenceBase object;
    object.SetObjectData(&data, &kClass);

    // The counter runs on for the whole process, so only its increase can be checked.
    const uint32_t before = QvOrvane::GetReportErrorCount();
    QvOrvane::ReportError("x > 0", "f.cpp", "stamp", "Fn", 9, &object, nullptr, nullptr, "bad x", 1);
    // Null is accepted for every text and object pointer. The negative code doesn't make the
    // report fatal either: no fatal notice reaches the host.
    QvOrvane::ReportError(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, -3);
    EXPECT_EQ(QvOrvane::GetReportErrorCount(), before + 2);

    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].condition, "x > 0");
    EXPECT_EQ(reports[0].function, "Fn");
    EXPECT_EQ(reports[0].message, "bad x");
    EXPECT_EQ(reports[0].objectName, "Manager 1");
    EXPECT_EQ(reports[0].component, "ScpiDeviceManager");
    // This thread has been given no name, so the fallback text is reported.
    EXPECT_EQ(reports[0].thread, "unknown thread name");
    EXPECT_EQ(reports[1].condition, "");
    EXPECT_EQ(reports[1].code, -3);
    EXPECT_EQ(host.FatalNotices(), 0);
}

TEST_F(ReportErrorTest, TextStartingInsideAUtf8CharacterIsRefused)
{
    try {
        // Byte 0x80 can only continue a UTF-8 character, never begin one. The text is refused with
        // an exception before the host hears of the report.
        QvOrvane::ReportError("\x80oops", "f.cpp", "", "", 1, nullptr, nullptr, nullptr, "", 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
    }
    EXPECT_EQ(host.Count(), 0u);
}

TEST_F(ReportErrorTest, CreateErrorObjectKinds)
{
    // Kind 0 gives a non-fatal object, 1 and 2 give fatal ones. The caller owns the result and
    // deletes it.
    for (int32_t kind : {0, 1, 2}) {
        CErrorObject* p = QvOrvane::CreateErrorObject(kind, 5, -1, "c", "f", "t", "fn", nullptr, nullptr, "m");
        EXPECT_EQ(p->IsNonFatal(), kind == 0);
        EXPECT_EQ(p->GetLine(), 5);
        EXPECT_EQ(p->GetSubCode(), -1);
        EXPECT_TRUE(p->GetPartnerGuid().IsNull());
        EXPECT_STREQ(p->GetFunction().c_str(), "fn");
        EXPECT_STREQ(p->GetThreadName().c_str(), "unknown thread name");
        delete p;
    }
}
