/*
 * Holds a static description of each component class (CLSID, name, bitmap and several number
 * lists) and answers questions about class types from such a record. The records only point to the
 * CLSID constants and to the arrays, all of which live as long as the program. Of the lists, the
 * two functions read just m_ClassTypes: its first entry serves as the type id of the class, while
 * the whole list decides membership.
 */
#include "QvCoClassData.h"

namespace QvOrvane {

// The records below store the addresses of these constants, so they need static lifetime and
// cannot become temporaries in the initializers.
const QvUuid CLSID_Root = {0x49F15682, 0x9614, 0x11D5, {0x83, 0x26, 0x00, 0xB0, 0xD0, 0xDB, 0xC8, 0x32}};
const QvUuid CLSID_ScpiDeviceManager = {0x6E92C698, 0x1D1B, 0x4C7A, {0x89, 0xA7, 0x5B, 0x12, 0x9F, 0xC6, 0xC7, 0xDA}};
const QvUuid CLSID_ScpiChannelHiSlip = {0x38538B0E, 0xE2CE, 0x4C43, {0xA1, 0x5C, 0x17, 0x89, 0x77, 0xB9, 0x20, 0x95}};
const QvUuid CLSID_ScpiChannelEthernet = {0x2A52E215, 0x7A00, 0x472E, {0xBC, 0xB6, 0x2D, 0x74, 0x9A, 0x00, 0x12, 0x6D}};
const QvUuid CLSID_ScpiKernel1174 = {0xD706C732, 0x55F7, 0x11D6, {0xAB, 0x59, 0x00, 0xB0, 0xD0, 0x64, 0x42, 0xAD}};
const QvUuid CLSID_ScpiKernel4882 = {0x51A1F3A2, 0x30EC, 0x11D6, {0xAB, 0x2E, 0x00, 0xB0, 0xD0, 0x64, 0x42, 0xAD}};

namespace {

constexpr int32_t kList1[] = {2};
// A list holding the single value -1, not an empty one: List(kNone) has a count of 1, so code that
// walks it will see the -1.
constexpr int32_t kNone[] = {-1};
constexpr int32_t kZero[] = {0};
constexpr int32_t kRootTypes[] = {182};
constexpr int32_t kRootList3[] = {25};
// The value 182 is also in kRootTypes, so a match on 182 alone does not tell the two lists apart,
// whereas 145 occurs only here.
constexpr int32_t kDeviceManagerTypes[] = {145, 182};
// Order matters in a list used as m_ClassTypes. With {139, 22, 138}, GetClassTypeId returns 139,
// while IsOfClassType accepts all three values.
constexpr int32_t kChannelTypes[] = {139, 22, 138};
constexpr int32_t kKernelTypes[] = {142};
constexpr int32_t kKernelList3[] = {163};

// N is deduced from the array, so the count follows when values are added or removed;
// kChannelTypes gives a count of 3. Only the pointer is kept, so the argument must be an array
// with static lifetime.
template <std::size_t N>
constexpr CCoClassList List(const int32_t (&values)[N])
{
    return {static_cast<uint32_t>(N), values};
}

}  // namespace

// The fields are filled by position and the five lists are all built by the same helper, so the
// compiler would not notice two of them being swapped.
CCoClassData sCoClassData_Root = {
    &CLSID_Root, "Root", "Root.bmp", List(kList1), List(kRootTypes), List(kRootList3), List(kNone), List(kZero), 0, 1};
CCoClassData sCoClassData_ScpiDeviceManager = {&CLSID_ScpiDeviceManager,
                                               "ScpiDeviceManager",
                                               "ScpiDeviceManager.bmp",
                                               List(kList1),
                                               List(kDeviceManagerTypes),
                                               List(kNone),
                                               List(kNone),
                                               List(kZero),
                                               0,
                                               1};
// The two channel records differ only in CLSID and name. Their last value is 0, where the other
// records have 1.
CCoClassData sCoClassData_ScpiChannelHiSlip = {&CLSID_ScpiChannelHiSlip,
                                               "ScpiChannelHiSlip",
                                               "Dummy.bmp",
                                               List(kList1),
                                               List(kChannelTypes),
                                               List(kNone),
                                               List(kNone),
                                               List(kZero),
                                               0,
                                               0};
CCoClassData sCoClassData_ScpiChannelEthernet = {&CLSID_ScpiChannelEthernet,
                                                 "ScpiChannelEthernet",
                                                 "Dummy.bmp",
                                                 List(kList1),
                                                 List(kChannelTypes),
                                                 List(kNone),
                                                 List(kNone),
                                                 List(kZero),
                                                 0,
                                                 0};
// Both kernel records use the same lists, so they can be told apart by CLSID, name or bitmap but
// not by class type.
CCoClassData sCoClassData_ScpiKernel1174 = {&CLSID_ScpiKernel1174,
                                            "ScpiKernel1174",
                                            "ScpiKernel1174.bmp",
                                            List(kList1),
                                            List(kKernelTypes),
                                            List(kKernelList3),
                                            List(kNone),
                                            List(kZero),
                                            0,
                                            1};
CCoClassData sCoClassData_ScpiKernel4882 = {&CLSID_ScpiKernel4882,
                                            "ScpiKernel4882",
                                            "ScpiKernel4882.bmp",
                                            List(kList1),
                                            List(kKernelTypes),
                                            List(kKernelList3),
                                            List(kNone),
                                            List(kZero),
                                            0,
                                            1};

// Returns the first class type, or -1 for a null record or an empty list. FindOwnerOfClassType
// treats -1 as no type, so the result can be passed on to it unchecked.
int32_t GetClassTypeId(const CCoClassData* pClassData)
{
    if (pClassData == nullptr || pClassData->m_ClassTypes.m_nCount == 0 ||
        pClassData->m_ClassTypes.m_pValues == nullptr) {
        return -1;
    }
    return pClassData->m_ClassTypes.m_pValues[0];
}

// Compares against the whole list, not just the first entry. A null record or null list gives
// false, and a count of 0 does so because the loop never runs.
bool IsOfClassType(const CCoClassData* pClassData, int32_t classType)
{
    if (pClassData == nullptr || pClassData->m_ClassTypes.m_pValues == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < pClassData->m_ClassTypes.m_nCount; ++i) {
        if (pClassData->m_ClassTypes.m_pValues[i] == classType) {
            return true;
        }
    }
    return false;
}

}  // namespace QvOrvane
