/*
 * An empty value type that can be created, copied and moved.
 */
#pragma once
// Tropospheric parameters: carries no data.

namespace QVZURODirizoz {

class TroposphericParameters {
public:
    TroposphericParameters() = default;
    TroposphericParameters(const TroposphericParameters&) = default;
    TroposphericParameters(TroposphericParameters&&) = default;
    // Both assignments copy nothing, so a field added later needs them extended.
    TroposphericParameters& operator=(const TroposphericParameters&) { return *this; }
    TroposphericParameters& operator=(TroposphericParameters&&) { return *this; }
};

}  // namespace QVZURODirizoz
