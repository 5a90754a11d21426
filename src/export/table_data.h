#pragma once
// Row readers for tables copied column for column, without a record type.
#include <functional>
#include <string>
#include <vector>

#include "utils/db.h"

namespace export_ {

// The tables of schema "public" that the DAST export copies row by row.
extern const std::vector<std::string> included_tables;

// A reader of one table: given a connection and an organisation id, a lazy
// sequence of rows, each the values of the reader's columns in order.
using DataReader = std::function<utils::RecordStream<utils::ValueList>(utils::Connection&, const utils::Uuid&)>;

// A reader of `columns` of public.`table_name`: rows whose `org_id_column`
// equals the organisation id (bound), or with `use_generic_org_filter` rows
// where it is not null; with a `deleted_at` column only rows where it is
// null. Names enter the statement quoted. Fails with ValueError when
// `org_id_column` is not among `columns`.
//
// Values keep their JSON form where they have one; the other kinds keep every
// character the database gives: bytes as lower-case hex, exact numerics,
// dates, times and intervals (ISO 8601 durations) as text. A value that
// cannot be read fails naming the table, the row's position and the column.
DataReader create_data_reader(const std::string& table_name, const std::vector<std::string>& columns,
                              bool use_generic_org_filter = false, const std::string& org_id_column = "owner_id");

}  // namespace export_
