#include "PgStore.h"

#include "StoreError.h"

#include <libpq-fe.h>

#include <poll.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace cht::server {

namespace {

std::string trimmed(const char* message)
{
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

constexpr const char* kLost = "A conexão do servidor com o banco de dados foi perdida durante a"
                              " operação. Nada foi alterado; tente novamente.";
constexpr const char* kLostAtCommit =
    "A conexão do servidor com o banco de dados foi perdida ao confirmar a operação: confira se"
    " ela foi aplicada antes de repeti-la.";

// A failed statement: the database's words for the log; for the client, only that the link was
// lost when it was (the transaction is then rolled back by the database).
[[noreturn]] void fail(PGconn* conn, const std::string& detail)
{
    if (PQstatus(conn) != CONNECTION_OK)
        throw StoreError("Conexão com o PostgreSQL perdida: " + detail, kLost);
    throw StoreError("Erro do banco PostgreSQL: " + detail);
}

// '?' placeholders become $1, $2, ... (the statements of this server hold no '?' otherwise).
std::string numberPlaceholders(std::string_view sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    for (char c : sql) {
        if (c == '?') {
            out += '$';
            out += std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

class PgStatement final : public SqlStatement {
public:
    /// With a name, the statement is prepared on the server at its first run and reused by name
    /// after that; without one, each run is parsed and planned anew.
    PgStatement(PGconn* conn, std::string sql, int parameterCount, std::string name = {})
        : m_conn(conn), m_sql(std::move(sql)), m_name(std::move(name)),
          m_params(static_cast<std::size_t>(parameterCount))
    {}
    ~PgStatement() override { clearResult(); }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void bindNull(int index) override { slot(index).reset(); }
    void bindText(int index, std::string_view text) override { slot(index) = std::string(text); }
    void bindDouble(int index, double value) override
    {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        slot(index) = std::string(buffer, end);
    }
    void bindInt(int index, std::int64_t value) override { slot(index) = std::to_string(value); }

    bool step() override
    {
        if (m_result == nullptr) {
            execute();
            m_row = -1;
        }
        if (m_row + 1 < m_rows) {
            ++m_row;
            return true;
        }
        m_row = m_rows;
        return false;
    }
    void reset() override
    {
        clearResult();
        for (auto& p : m_params)
            p.reset();
    }
    std::int64_t changes() override { return m_changes; }

    bool isNull(int column) override { return PQgetisnull(m_result, m_row, column) != 0; }
    std::string_view text(int column) override
    {
        return {PQgetvalue(m_result, m_row, column),
                static_cast<std::size_t>(PQgetlength(m_result, m_row, column))};
    }
    double real(int column) override
    {
        std::string_view t = text(column);
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    std::int64_t integer(int column) override
    {
        std::string_view t = text(column);
        std::int64_t v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }

private:
    std::optional<std::string>& slot(int index)
    {
        if (index < 1 || static_cast<std::size_t>(index) > m_params.size())
            throw StoreError("Parâmetro SQL fora do intervalo: " + std::to_string(index));
        return m_params[static_cast<std::size_t>(index - 1)];
    }

    void execute()
    {
        std::vector<const char*> values(m_params.size());
        for (std::size_t i = 0; i < m_params.size(); ++i)
            values[i] = m_params[i] ? m_params[i]->c_str() : nullptr;
        const int count = static_cast<int>(values.size());
        if (m_name.empty()) {
            m_result = PQexecParams(m_conn, m_sql.c_str(), count, nullptr, values.data(), nullptr,
                                    nullptr, 0);
        } else {
            if (!m_prepared) {
                m_result = PQprepare(m_conn, m_name.c_str(), m_sql.c_str(), count, nullptr);
                failUnless(PGRES_COMMAND_OK);
                clearResult();
                m_prepared = true;
            }
            m_result =
                PQexecPrepared(m_conn, m_name.c_str(), count, values.data(), nullptr, nullptr, 0);
        }
        failUnless(PGRES_TUPLES_OK);
        m_rows = PQntuples(m_result);
        const char* tuples = PQcmdTuples(m_result);
        m_changes = (tuples != nullptr && *tuples != '\0') ? std::stoll(tuples) : 0;
    }

    // A result of another status (PGRES_COMMAND_OK always passes) is the database's refusal.
    void failUnless(ExecStatusType expected)
    {
        ExecStatusType status = PQresultStatus(m_result);
        if (status == expected || status == PGRES_COMMAND_OK)
            return;
        std::string detail = trimmed(PQresultErrorMessage(m_result));
        if (detail.empty())
            detail = trimmed(PQerrorMessage(m_conn));
        clearResult();
        fail(m_conn, detail);
    }

    void clearResult()
    {
        if (m_result != nullptr) {
            PQclear(m_result);
            m_result = nullptr;
        }
        m_rows = 0;
        m_row = -1;
        m_changes = 0;
    }

    PGconn* m_conn;
    std::string m_sql;
    std::string m_name;
    bool m_prepared = false;
    std::vector<std::optional<std::string>> m_params;
    PGresult* m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
    std::int64_t m_changes = 0;
};

void ignoreNotice(void*, const char*) {}

class PgConnection final : public SqlConnection {
public:
    explicit PgConnection(const std::string& url)
    {
        m_conn = PQconnectdb(url.c_str());
        if (PQstatus(m_conn) != CONNECTION_OK) {
            std::string message =
                "Não foi possível conectar ao PostgreSQL: " + trimmed(PQerrorMessage(m_conn));
            PQfinish(m_conn);
            m_conn = nullptr;
            throw StoreError(message, "O servidor não consegue conectar ao banco de dados. Nada"
                                      " foi alterado; tente novamente em instantes.");
        }
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        // What the server reads is in memory or on solid-state storage, where a random page costs
        // about a sequential one. With PostgreSQL's default (4, for spinning disks) the planner
        // sorts a long list's whole period, on disk beyond work_mem, instead of walking the
        // index that holds the list's order: 158 against 60 ms for 50,000 CHTs.
        exec("SET client_encoding TO 'UTF8'; SET DateStyle TO ISO; "
             "SET client_min_messages TO warning; SET random_page_cost TO 1.1");
    }
    ~PgConnection() override { PQfinish(m_conn); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    Dialect dialect() const override { return Dialect::Postgres; }

    std::unique_ptr<SqlStatement> prepare(std::string_view sql) override
    {
        int count = 0;
        std::string text = numberPlaceholders(sql, count);
        return std::make_unique<PgStatement>(m_conn, std::move(text), count);
    }

    void exec(std::string_view sql) override
    {
        std::string text(sql);
        PGresult* result = PQexec(m_conn, text.c_str());
        ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string detail = trimmed(PQresultErrorMessage(result));
            if (detail.empty())
                detail = trimmed(PQerrorMessage(m_conn));
            PQclear(result);
            fail(m_conn, detail);
        }
        PQclear(result);
    }

    void beginWrite() override { exec("BEGIN"); }
    void commit() override
    {
        try {
            exec("COMMIT");
        } catch (const StoreError& e) {
            if (PQstatus(m_conn) != CONNECTION_OK)
                throw StoreError(e.what(), kLostAtCommit);
            throw;
        }
    }
    void rollback() override
    {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            exec("ROLLBACK");
    }

    bool broken() const override { return PQstatus(m_conn) != CONNECTION_OK; }

    // An idle connection has nothing to say: a readable socket is the server's goodbye (a
    // restart, a terminated backend) or something this server never asks for. Either way a new
    // connection costs less than a request failed on this one.
    bool alive() override
    {
        if (broken())
            return false;
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

protected:
    std::unique_ptr<SqlStatement> prepareReused(std::string_view sql) override
    {
        int count = 0;
        std::string text = numberPlaceholders(sql, count);
        return std::make_unique<PgStatement>(m_conn, std::move(text), count,
                                             "cht_" + std::to_string(++m_named));
    }

private:
    PGconn* m_conn = nullptr;
    int m_named = 0; // statements this connection has named
};

} // namespace

PgStore::PgStore(std::string url) : m_url(std::move(url)) {}

std::string PgStore::describe() const
{
    // Hide a password of the form scheme://user:password@host.
    std::string shown = m_url;
    auto scheme = shown.find("://");
    auto at = shown.find('@');
    if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
        auto colon = shown.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at)
            shown.replace(colon + 1, at - colon - 1, "***");
    }
    return shown;
}

std::unique_ptr<SqlConnection> PgStore::connect()
{
    return std::make_unique<PgConnection>(m_url);
}

// The first transaction exports its snapshot and the others adopt it.
void PgStore::beginSharedRead(const std::vector<SqlConnection*>& connections)
{
    const char* begin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    connections.front()->exec(begin);
    auto st = connections.front()->prepare("SELECT pg_export_snapshot()");
    if (!st->step())
        throw StoreError("O PostgreSQL não exportou o instantâneo da leitura.");
    const std::string id(st->text(0));
    if (id.empty() || id.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos)
        throw StoreError("O PostgreSQL exportou um instantâneo inesperado: \"" + id + "\".");
    for (std::size_t i = 1; i < connections.size(); ++i) {
        connections[i]->exec(begin);
        connections[i]->exec("SET TRANSACTION SNAPSHOT '" + id + "'");
    }
}

} // namespace cht::server
