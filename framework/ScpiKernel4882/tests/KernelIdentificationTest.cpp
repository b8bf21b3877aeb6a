// *IDN? and the identification operations of IQVScpiKernel4882.
#include "KernelFixture.h"

namespace QvKernel4882Test {
namespace {

using Replies = std::vector<std::string>;

// Compares the full text but accepts it at any position, so unrelated reports do not disturb a
// test.
bool Reported(const std::vector<QvTest::Report>& reports, const std::string& message)
{
    for (const auto& r : reports) {
        if (r.message == message) {
            return true;
        }
    }
    return false;
}

TEST_F(KernelTest, DefaultTemplateIsFilledFromTheEmbeddingShell)
{
    Send("*IDN?\n");
    // DEV replaces @DeviceName, the first 0 becomes material and serial number, and the last 0
    // becomes the version 1.0.
    EXPECT_EQ(TakeReplies(), (Replies{"Ostrand,DEV,1234.5678k90/100001,1.0\n"}));
    IQVScpiKernel4882::Text text;
    EXPECT_TRUE(kernel->GetIdnTemplate(text));
    // The template is returned as it stands, with its placeholders unexpanded.
    EXPECT_STREQ(text.c_str(), "Ostrand,@DeviceName,0,0");
}

TEST_F(KernelTest, TemplateWithoutThreeCommasIsRefusedButKeptAsProperty)
{
    // Drops the reports of the startup so that only those of the refused call are examined.
    host.Take();
    EXPECT_FALSE(kernel->SetIdnTemplate("a,b,c"));
    const auto reports = host.Take();
    EXPECT_TRUE(Reported(reports, "Invalid IDN template (a,b,c)"));
    EXPECT_TRUE(Reported(reports, "Error setting device identification response"));
    IQVScpiKernel4882::Text text;
    kernel->GetIdnTemplate(text);
    EXPECT_STREQ(text.c_str(), "a,b,c");
    // The refused text can be read back but has no effect: *IDN? still answers from the earlier
    // template.
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"Ostrand,DEV,1234.5678k90/100001,1.0\n"}));
    // Four commas are refused just like two, and so is a null pointer.
    EXPECT_FALSE(kernel->SetIdnTemplate("a,b,c,d,e"));
    EXPECT_FALSE(kernel->SetIdnTemplate(nullptr));
}

// @Registry in the last field is replaced by the version, while a literal 2.5 stays. The 0 in the
// third field is filled in both cases. Both replies are collected at the end, in the order of the
// queries.
TEST_F(KernelTest, FixedFieldsStayAndRegistryVersionIsFilled)
{
    EXPECT_TRUE(kernel->SetIdnTemplate("Maker,Box,0,@Registry"));
    Send("*IDN?\n");
    EXPECT_TRUE(kernel->SetIdnTemplate("Maker,Box,0,2.5"));
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"Maker,Box,1234.5678k90/100001,1.0\n", "Maker,Box,1234.5678k90/100001,2.5\n"}));
}

// A response is not held to three commas: five fields and a single word are both accepted. *IDN?
// sends the text untouched, whereas GetIdnResponse replaces the device name and the 0 in the third
// field. The 0 in the fourth field stays, unlike in a template.
TEST_F(KernelTest, ResponseIsAnsweredVerbatimAndExpandedOnlyOnRequest)
{
    EXPECT_TRUE(kernel->SetIdnResponse("X,@DeviceName,0,0,extra"));
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"X,@DeviceName,0,0,extra\n"}));
    IQVScpiKernel4882::Text text;
    EXPECT_TRUE(kernel->GetIdnResponse(text));
    EXPECT_STREQ(text.c_str(), "X,DEV,1234.5678k90/100001,0,extra");
    EXPECT_TRUE(kernel->SetIdnResponse("plain"));
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"plain\n"}));
}

TEST_F(KernelTest, FailingDeviceNameGivesMeasurementDevice)
{
    // An empty name counts as missing; the query still answers, with a substitute and a report.
    host.deviceName.clear();
    host.Take();
    Send("*IDN?\n");
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"Ostrand,MeasurementDevice,1234.5678k90/100001,1.0\n",
                                      "Ostrand,MeasurementDevice,1234.5678k90/100001,1.0\n"}));
    const auto reports = host.Take();
    EXPECT_TRUE(Reported(reports, "Missing device name for *IDN?"));
}

TEST_F(KernelTest, PropertyChangeEntersTemplateModeAndRefusesBadTemplates)
{
    // Starts in response mode, so the expanded reply below proves that setting the property
    // switched to the template.
    kernel->SetIdnResponse("fixed");
    EXPECT_TRUE(SetKernelProperty(CQVScpiKernel4882::PropertyId_DeviceIdentification, CQvVariant("M,@DeviceName,0,9")));
    Send("*IDN?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"M,DEV,1234.5678k90/100001,9\n"}));
    EXPECT_FALSE(SetKernelProperty(CQVScpiKernel4882::PropertyId_DeviceIdentification, CQvVariant("bad")));
}

TEST_F(KernelTest, InterfacesAnsweredAndRootRegistration)
{
    EXPECT_NE(m_pKernelBase->GetInterface(QvIID_IQVScpiExecutionSink), nullptr);
    EXPECT_NE(m_pKernelBase->GetInterface(QvIID_IQVScalarPropertyAccess), nullptr);
    EXPECT_NE(m_pKernelBase->GetInterface(QvIID_IQVScpiKernel4882), nullptr);
    // This interface is not offered by the kernel, and asking for it gives null.
    EXPECT_EQ(m_pKernelBase->GetInterface(QvIID_IQVScpiMultichannelFunctionality), nullptr);
    // The kernel can also be found through the root, not just through its own pointer.
    EXPECT_NE(AtRoot(QvIID_IQVScpiKernel4882), nullptr);
}

}  // namespace
}  // namespace QvKernel4882Test
