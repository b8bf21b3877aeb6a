/*
 * Maps class ids to factory functions in one process-wide table and creates objects through it. A
 * class has to be registered before CreateObject can find it, and objects made this way are handed
 * back through DeleteCreatedObject, which lets the object delete itself. The file also turns ids
 * into text, makes random ids and recognises framework library names by their ending.
 */
#include "QvObjectFactory.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "QvKeyTraits.h"
#include "QvMap.h"
#include "QvSystemError.h"

namespace QvUtilityLib {
template <>
struct CQvKeyTraits<QvOrvane::QvUuid> : CQvGuidKeyTraits<QvOrvane::QvUuid> {
};
}  // namespace QvUtilityLib

namespace QvOrvane {

namespace {

using FactoryMap = QvUtilityLib::CQvMap<QvUuid, QvFactoryFunction>;

// Built on first use (safely also from two threads), freed at exit.
FactoryMap& Factories()
{
    static FactoryMap map(10);
    return map;
}

void FailCreation(const char* format, const QvUuid& classGuid)
{
    const std::string guid = UuidToStdString(classGuid);
    char message[160];
    std::snprintf(message, sizeof message, format, guid.c_str());
    QV_SYSTEM_ERROR("stop on error", nullptr, message, -1);
}

}  // namespace

void RegisterFactoryFunction(const QvUuid& classGuid, QvFactoryFunction function)
{
    Factories().SetAt(classGuid, function);
}

void UnregisterFactoryFunction(const QvUuid& classGuid)
{
    Factories().RemoveKey(classGuid);
}

uint64_t GetFactoryFunctionCount()
{
    return Factories().GetCount();
}

// An id without an entry and an entry holding a null function are treated alike. With stopOnError
// false, both give null without a report.
IQVInterfaceBase* CreateObject(const QvUuid& classGuid, bool stopOnError)
{
    FactoryMap::CNode* node = Factories().Lookup(classGuid);
    if (node == nullptr || node->m_value == nullptr) {
        if (stopOnError) {
            FailCreation("Missing factory function. CreateObject of component %s failed.", classGuid);
        }
        return nullptr;
    }
    IQVInterfaceBase* pObject = node->m_value();
    // The factory function itself may return null; this gets its own message, so a log tells it
    // apart from a missing registration.
    if (pObject == nullptr && stopOnError) {
        FailCreation("CreateObject of component %s failed", classGuid);
    }
    return pObject;
}

void DeleteCreatedObject(IQVInterfaceBase* pObject)
{
    if (pObject != nullptr) {
        pObject->ObjectFactoryDelete();
    }
}

void UuidToString(const QvUuid& guid, QvUtilityLib::CQvStringEx<64>& text)
{
    text = UuidToString(guid);
}

std::string UuidToStdString(const QvUuid& guid)
{
    return std::string(UuidToString(guid).c_str());
}

QvUuid CreateRandomUuid()
{
    static std::mutex lock;
    static std::mt19937_64 engine{std::random_device{}()};
    uint64_t half[2];
    {
        // The engine is shared by all callers, so both halves are drawn under one lock.
        std::lock_guard<std::mutex> guard(lock);
        half[0] = engine();
        half[1] = engine();
    }
    QvUuid guid;
    std::memcpy(&guid, half, sizeof guid);
    // Sets the version 4 (random) mark of a UUID: 0xABCD becomes 0x4BCD.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
    // Sets the two variant bits to binary 10: 0xFF becomes 0xBF.
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

bool IsFrameworkLibraryName(const char* pText)
{
    // Checked like every other UTF-8 text of the framework.
    const QvUtilityLib::CQvStringEx<64> text(pText);
    const char* p = text.c_str();
    const std::size_t length = text.ByteLength();
    for (const char* ending : {"Framework", "Framework_d.so", "Framework.so"}) {
        const std::size_t n = std::strlen(ending);
        // The length test comes first, since a shorter text would make the comparison start before
        // its beginning.
        if (length >= n && std::memcmp(p + length - n, ending, n) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace QvOrvane
