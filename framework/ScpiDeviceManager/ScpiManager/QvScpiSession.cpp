/*
 * Cancels a session's queued lock request at most once, through the registered locking interface,
 * and empties a session whose message is dropped, handing that request back to the caller.
 */
#include "QvScpiSession.h"

#include <utility>

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

SSessionLockRequest::SSessionLockRequest() : m_Event(true, false) {}

SSessionLockRequest::~SSessionLockRequest()
{
    try {
        Withdraw();
    } catch (...) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::SSessionLockRequest::~SSessionLockRequest", nullptr,
                        "exception occured during destructor", 1);
    }
}

void SSessionLockRequest::Withdraw()
{
    // Swapping in 0 gives the ticket to one caller alone, so Withdraw followed by the destructor
    // cancels once.
    const uint64_t ticket = m_iTicket.exchange(0);
    if (ticket == 0) {
        return;
    }
    if (auto* pLocking = QvQueryInterface<IQVScpiInstrumentLocking>(
            QvGetRegisteredInterface(nullptr, QvIID_IQVScpiInstrumentLocking))) {
        pLocking->CancelLockRequest(ticket);
    }
}

std::shared_ptr<SSessionLockRequest> CScpiSession::DropInFlight()
{
    // Taken out first: resetting the park would drop this reference and might run the cancel here.
    std::shared_ptr<SSessionLockRequest> request = std::move(m_Park.m_pLockRequest);
    m_Park = SSessionPark();
    m_bParked = false;
    m_Input = SSessionInput();
    m_Response = SSessionResponse();
    return request;
}

}  // namespace QvOrvane
