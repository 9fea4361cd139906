/*
 * Gives tests a PostgreSQL database over libpq and runs SQL in it, handing results back as plain
 * text rows. Connection settings come from a file in the folder an environment variable names,
 * read again for each connection. FreshDatabase recreates the database through one connection,
 * then opens a second to it and loads the schema. Failures are reported as non-fatal test
 * failures, so execution goes on after them.
 */
#include "postgres_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "records/postgres_schema.h"

namespace tesvar::records::pgtest {
namespace {

// The ODBC connection string pg-server.sh wrote, as libpq's keywords.
std::string OwnerConninfo(const std::string& database) {
  const char* dir = std::getenv("TESVAR_PG_DIR");
  EXPECT_NE(dir, nullptr) << "TESVAR_PG_DIR names the folder of pg-server.sh start";
  // The check above does not stop the function, and a null pointer must not reach std::string,
  // hence the fallback to the current folder.
  std::ifstream file(std::string(dir ? dir : ".") + "/owner.txt");
  std::string odbc;
  std::getline(file, odbc);
  std::map<std::string, std::string> values;
  // For "Server=h;Port=5" the first pair ends at 8 and the next starts at 9; the last has no
  // semicolon, so its end is capped at the size, 15, and the loop stops at 16.
  for (size_t at = 0; at < odbc.size();) {
    const size_t end = std::min(odbc.find(';', at), odbc.size());
    const std::string pair = odbc.substr(at, end - at);
    if (const size_t eq = pair.find('='); eq != std::string::npos) values[pair.substr(0, eq)] = pair.substr(eq + 1);
    at = end + 1;
  }
  // Indexing a missing key yields empty text, so an absent or empty file is reported here.
  EXPECT_FALSE(values["Port"].empty()) << "no server: " << odbc;
  return "host=" + values["Server"] + " port=" + values["Port"] + " user=" + values["UID"] +
         " password=" + values["PWD"] + " dbname=" + database;
}

Connection Connect(const std::string& database) {
  Connection db(PQconnectdb(OwnerConninfo(database).c_str()));
  EXPECT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
  return db;
}

}  // namespace

std::vector<std::string> Query(PGconn* db, const std::string& sql, const std::vector<std::string>& values) {
  std::vector<const char*> params;
  for (const std::string& v : values) params.push_back(v.c_str());
  // PQexec accepts several statements in one text, PQexecParams only one. The null types leave the
  // server to infer each parameter's type.
  PGresult* result = values.empty() ? PQexec(db, sql.c_str())
                                    : PQexecParams(db, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                                   params.data(), nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQerrorMessage(db) << "\n" << sql;
  std::vector<std::string> rows;
  for (int r = 0; r < PQntuples(result); ++r) {
    std::string row;
    // PQgetvalue gives empty text for an SQL NULL, so rows do not tell the two apart.
    for (int c = 0; c < PQnfields(result); ++c) row += (c ? "|" : "") + std::string(PQgetvalue(result, r, c));
    rows.push_back(row);
  }
  PQclear(result);
  return rows;
}

Connection FreshDatabase(const std::string& name) {
  {
    // A database cannot be dropped from a connection to itself, so another one is used. DROP and
    // CREATE go in separate calls because several statements in one PQexec share a transaction,
    // where neither is allowed.
    Connection admin = Connect("tesvar_line");
    Query(admin.get(), "DROP DATABASE IF EXISTS " + name);
    Query(admin.get(), "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
  }
  Connection db = Connect(name);
  Query(db.get(), PostgresSchemaScript());
  return db;
}

}  // namespace tesvar::records::pgtest
