#pragma once

#include <optional>
#include <string_view>

class OrderSession;

// What the road without Kalmora (--db and --order) needs that only Kalmora knows, shared by generating and
// previewing.

// The value of --prefix-length: a whole number from 0; nullopt for anything else.
[[nodiscard]] std::optional<int> prefixLengthOf(std::string_view text);
// Refuses an order whose info lines name other orders: which of them are earlier invoices to deduct, and their
// numbers and dates, are in Kalmora's database only. Raises EKMError naming the orders and --host.
void refuseEarlierInvoicesWithoutKalmora(OrderSession& session);
