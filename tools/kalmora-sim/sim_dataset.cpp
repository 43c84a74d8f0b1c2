#include "sim_service.h"

#include "common/error.h"

std::string encodeSimDataset(const SimQueryResult& /*result*/)
{
    throw EKMError("Datensatzdatei noch nicht verf\xfc"
                   "gbar");
}
