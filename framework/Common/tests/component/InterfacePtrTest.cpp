// CInterfacePtr over a reference-counted object with two interfaces.
#include <gtest/gtest.h>

#include "QvInterfacePtr.h"
#include "QvScpiManagerInterfaces.h"

using namespace QvOrvane;

namespace {

// Checks how CInterfacePtr takes, shares and gives up references. The counted object starts at
// zero, so its first holder brings it to 1, and it deletes itself when Release brings it back to
// 0. The destructor raises this counter, which the tests reset first and read at the end, when the
// object itself can no longer be asked.
int g_destroyed = 0;

class Counted : public IQVScpiOutputBuffer, public IQVScpiErrorManagement {
public:
    uint32_t refs = 0;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        // Each case converts to its own interface before the result becomes void*, since the two
        // interfaces can lie at different addresses within the object.
        case QvIID_IQVInterfaceBase: return static_cast<IQVInterfaceBase*>(this);
        case QvIID_IQVScpiOutputBuffer: return static_cast<IQVScpiOutputBuffer*>(this);
        case QvIID_IQVScpiErrorManagement: return static_cast<IQVScpiErrorManagement*>(this);
        default: return nullptr;
        }
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override
    {
        // The count is kept in a local variable because refs must not be read after the object has
        // deleted itself.
        const uint32_t left = --refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    bool IsReferenceCounted() override { return true; }
    // Gives up one reference instead of deleting outright, so other holders keep the object.
    void ObjectFactoryDelete() override { Release(); }

    int32_t WriteUnit(uint64_t, const char*, uint64_t*) override { return 0; }
    int32_t WriteData(uint64_t, const char*, uint64_t*) override { return 0; }
    int32_t WriteUnitDirect(uint64_t, const char*, uint64_t*) override { return 0; }
    int32_t WriteDataDirect(uint64_t, const char*, uint64_t*) override { return 0; }
    int32_t EndMessage() override { return 0; }
    int32_t FlushPartial() override { return 0; }
    void Clear() override {}
    uint64_t GetCapacity() override { return 0; }
    uint64_t GetFreeSpace() override { return 0; }
    bool SetTerminator(const char*) override { return true; }
    void SuppressTerminator() override {}
    char* GetWritePointer(char** pp) override { return *pp = nullptr; }
    void SetWritePointer(char*) override {}
    bool HasData() override { return false; }
    void AddError(int16_t, const char*) override {}
    void AddErrorNoNotify(int16_t, const char*) override {}
    void GetNextError(int16_t*, Text&) override {}
    void ClearErrorQueue() override {}
    uint64_t GetErrorCount() override { return 0; }
    int32_t WriteErrorResponse(bool, bool) override { return 0; }
    void AddErrorEx(int16_t, const char*, const QvUuid&, const char*) override {}
    void GetNextErrorEx(int16_t*, Text&, QvUuid&, Text&) override {}
    void GetQueueSizes(uint64_t*, uint64_t*) override {}
    void SetQueueSizes(uint64_t, uint64_t) override {}
    bool IsLockWaitAllowed() override { return false; }
    void SetLockWaitAllowed(bool) override {}

private:
    // Private, so that the object can only end through Release; a local variable or an outside
    // delete would not compile.
    virtual ~Counted() { ++g_destroyed; }
};

}  // namespace

TEST(InterfacePtr, HoldsOneReference)
{
    g_destroyed = 0;
    auto* object = new Counted;
    // Keeps the object alive after the block, so that its count can still be read there.
    object->AddRef();  // the test's own reference
    {
        CInterfacePtr<IQVScpiOutputBuffer> p(object);
        EXPECT_EQ(object->refs, 2u);
        CInterfacePtr<IQVScpiOutputBuffer> q = p;
        EXPECT_EQ(object->refs, 3u);
        // Neither assignment may change the count: q already holds this pointer, and the count
        // stays at 3 for the test, p and q.
        q = q;
        q = object;
        EXPECT_EQ(object->refs, 3u) << "assigning the held pointer changes nothing";
        q = nullptr;
        EXPECT_EQ(object->refs, 2u);
        EXPECT_TRUE(q == nullptr);
        EXPECT_TRUE(p == static_cast<IQVScpiOutputBuffer*>(object));
        EXPECT_TRUE(p != nullptr);
    }
    // q was emptied and p has left its scope, which leaves the test's own reference.
    EXPECT_EQ(object->refs, 1u);
    object->Release();
    EXPECT_EQ(g_destroyed, 1);
}

// Mended: the new pointer gets its reference before the old one is released,
// so moving the last reference between two interfaces of one object keeps it.
TEST(InterfacePtr, MovingBetweenInterfacesOfOneObjectKeepsItAlive)
{
    g_destroyed = 0;
    auto* object = new Counted;
    // The test takes no reference of its own here, so p holds the only one.
    CInterfacePtr<IQVInterfaceBase> p(static_cast<IQVInterfaceBase*>(static_cast<IQVScpiOutputBuffer*>(object)));
    ASSERT_EQ(object->refs, 1u);
    // GetInterface adds no reference, so the object depends on p alone during this assignment.
    p = static_cast<IQVInterfaceBase*>(object->GetInterface(QvIID_IQVInterfaceBase));
    EXPECT_EQ(g_destroyed, 0);

    CInterfacePtr<IQVScpiErrorManagement> e(object);
    CInterfacePtr<IQVScpiOutputBuffer> o(object);
    p = nullptr;
    // p, e and o made three references; emptying p leaves two.
    EXPECT_EQ(object->refs, 2u);
    e = nullptr;
    EXPECT_EQ(g_destroyed, 0);
    o = nullptr;
    EXPECT_EQ(g_destroyed, 1);
}
