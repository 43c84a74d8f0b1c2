/*
 * Loads an order and fills the writer's shared prefix length and billing table from two RunQuery
 * calls: a fixed setup query first, then a query built from the ORG_ID values of the order's info
 * lines. infoLineIdList and earlierInvoicesStatement only build text, and prepareBillingReferences
 * must run before the billing block reads that shared state.
 */
#include "billing/billing_query.h"

#include <utility>
#include <vector>

#include "common/error.h"
#include "hostlink/info_lines.h"
#include "hostlink/query_client.h"
#include "model/kmjson_object.h"
#include "writer/billing_block.h"
#include "writer/header_block.h"

std::string infoLineIdList(std::string_view infoLinesText)
{
    TAddInfoLines lines;
    lines.loadFromBytes(infoLinesText);
    std::string ids;
    for (const TAddInfoLine& line : lines.items()) {
        if (!ids.empty())
            ids += ",";
        // For lines with ORG_ID 3 and 7 this yields "3,7", which is the text placed inside the
        // statement's IN list.
        ids += std::to_string(line.ORG_ID);
    }
    return ids;
}

std::string earlierInvoicesStatement(std::string_view idList)
{
    return std::string("SELECT ID,ID_ORDER,Date,Status,POT,WW_NETTO,WW_BRUTTO,steuer_high_set  FROM Auftraege "
                       "where ID in (") +
           std::string(idList) + ") and pot=" + "1" + " and ( STATUS=" + "2" + " OR  " + "STATUS=" + "4" + "   )";
}

void prepareBillingReferences(TKMJSONObject& order, const std::filesystem::path& orderFile,
                              std::string_view databaseFolder)
{
    // Both are cleared first, so an exception from any later step leaves nothing from a previous
    // order behind.
    InvoiceNumberPrefixLength().clear();
    billingTable().clear();

    order.Load(orderFile, true);
    if (!order.IsValid())
        throw EKMError("KMJSONValid invalid");

    {
        // The error text of this query is not looked at: a failed query leaves a table without fields,
        // and the field lookup raises the table's error.
        const TQueryResult setup = RunQuery(kPrefixLengthStatement, databaseFolder);
        InvoiceNumberPrefixLength() = setup.table->FieldByName("StringItem").asString();
    }

    const std::string idList = infoLineIdList((*order.Order())["InfoLines"].asText());
    // Without info lines the second query is skipped and the billing table stays empty.
    if (idList.empty())
        return;

    const TQueryResult earlier = RunQuery(earlierInvoicesStatement(idList), databaseFolder);
    if (!earlier.error.empty())
        throw EKMError(earlier.error);
    TVirtualDataSet& table = *earlier.table;
    std::vector<BillingRow> rows;
    if (table.recordCount() != 0) {
        TField& number = table.FieldByName("ID_ORDER");
        TField& date = table.FieldByName("Date");
        for (table.First(); !table.eof(); table.Next())
            rows.push_back({number.asString(), date.isNull() ? 0 : date.asDateTime()});
    }
    // The table is assigned only after the loop, so a failure while reading rows leaves it empty.
    billingTable() = std::move(rows);
}
