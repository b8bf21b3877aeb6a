#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"
