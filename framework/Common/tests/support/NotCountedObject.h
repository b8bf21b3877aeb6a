#pragma once
// QV_NOT_COUNTED_OBJECT: the IQVInterfaceBase slots of a test double that is not reference
// counted (AddRef and Release answer 0, the factory's delete does nothing). The double defines
// GetInterface itself; ForwardGetInterface hands on to it.

#define QV_NOT_COUNTED_OBJECT                      \
    void* ForwardGetInterface(int32_t id) override \
    {                                              \
        return GetInterface(id);                   \
    }                                              \
    uint32_t AddRef() override                     \
    {                                              \
        return 0;                                  \
    }                                              \
    uint32_t Release() override                    \
    {                                              \
        return 0;                                  \
    }                                              \
    bool IsReferenceCounted() override             \
    {                                              \
        return false;                              \
    }                                              \
    void ObjectFactoryDelete() override {}
