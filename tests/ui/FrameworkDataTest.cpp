// The host database services: connection settings, lookup queries, the saved-options store and
// the pick list over a lookup; on SQLite and on PostgreSQL.
#include "framework/DialogResponder.h"
#include "framework/OptionStore.h"
#include "module/contracts/Consiste.h"
#include "module/contracts/Corvanta.h"
#include "module/contracts/Forms.h"
#include "module/contracts/Pesqlista.h"
#include "module/contracts/TADOIBQuery.h"
#include "module/contracts/TfrmFiltroPadrao.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/FormatMaskText.h"
#include "platform/widgets/TDateEditPlus.h"
#include "platform/wire/KeyList.h"
#include "tests/support/HostDatabase.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace cht::framework;
using cht::testing::Backend;
using cht::testing::HostDatabase;
using cht::wire::FieldType;

namespace {

void exec(const QString& sql)
{
    QSqlQuery q(dtmDBGeral::Database());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

class FrameworkDataTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<HostDatabase>(GetParam());
        if (!m_db->available()) {
            if (GetParam() == Backend::Postgres)
                GTEST_SKIP() << m_db->error().toStdString();
            FAIL() << m_db->error().toStdString();
        }
        dtmDBGeral::Configure(m_db->url());
        exec("CREATE TABLE CLIENTE (CDCLIENTE VARCHAR(21), NRINSJURCLIE VARCHAR(25), "
             "NMFANTCLIE VARCHAR(50), IDTPIJURCLIE CHAR(1), NMRAZSOCCLIE VARCHAR(50))");
        exec("INSERT INTO CLIENTE VALUES ('1', '12345678000195', 'Alfa', 'J', 'Alfa Ltda')");
        exec("INSERT INTO CLIENTE VALUES ('2', '12345678909', 'Beta', 'F', 'Beta da Silva')");
        exec("INSERT INTO CLIENTE VALUES ('3', '99887766000100', 'Gama', 'J', 'Gama S.A.')");
        Corvanta::SetSession("OPER1", "127.0.0.1", 8080);
    }
    void TearDown() override
    {
        DialogResponder::clear();
        Application::SetErrorDisplay(nullptr);
        dtmDBGeral::Configure({});
        m_db.reset();
    }

    // The client lookup as the filter screen defines it.
    void defineClientQuery(TADOIBQuery& q)
    {
        q.SQL = QStringList{"SELECT",
                            "   C.CDCLIENTE, C.NRINSJURCLIE, C.NMFANTCLIE, "
                            "C.IDTPIJURCLIE, C.NMRAZSOCCLIE",
                            "FROM",
                            "   CLIENTE C",
                            "ORDER BY",
                            "   C.NRINSJURCLIE",
                            " "};
        q.addField("CDCLIENTE", FieldType::Text, 21).visible = false;
        auto& nr = q.addField("NRINSJURCLIE", FieldType::Text, 25);
        nr.displayLabel = "Inscrição";
        nr.onGetText = [&q](cht::platform::TField& f, QString& text, bool) {
            text = cht::platform::FormatMaskText(PictPess(q.fieldByName("IDTPIJURCLIE").asString()),
                                                 f.asString());
        };
        q.addField("NMFANTCLIE", FieldType::Text, 50).displayLabel = "Nome Fantasia";
        q.addField("IDTPIJURCLIE", FieldType::Text, 1).visible = false;
        q.addField("NMRAZSOCCLIE", FieldType::Text, 50).displayLabel = "Razão Social";
    }

    std::unique_ptr<HostDatabase> m_db;
};

} // namespace

CHT_HOST_DATABASE_SUITE(FrameworkDataTest);

TEST(FrameworkDatabaseSettingsTest, ReadsSqliteAndPostgresqlTexts)
{
    const TDatabaseSettings lite = dtmDBGeral::ParseSettings("sqlite:/var/lib/host.db");
    EXPECT_EQ(lite.driver, QString("QSQLITE"));
    EXPECT_EQ(lite.databaseName, QString("/var/lib/host.db"));

    const TDatabaseSettings url =
        dtmDBGeral::ParseSettings("postgresql://cht:s%40nha@db.local:5433/gestao?sslmode=require");
    EXPECT_EQ(url.driver, QString("QPSQL"));
    EXPECT_EQ(url.host, QString("db.local"));
    EXPECT_EQ(url.port, 5433);
    EXPECT_EQ(url.user, QString("cht"));
    EXPECT_EQ(url.password, QString("s@nha"));
    EXPECT_EQ(url.databaseName, QString("gestao"));
    EXPECT_EQ(url.options, QString("sslmode=require"));

    const TDatabaseSettings socket =
        dtmDBGeral::ParseSettings("postgresql://cht@/gestao?host=/run/pg&port=5499");
    EXPECT_EQ(socket.host, QString("/run/pg"));
    EXPECT_EQ(socket.port, 5499);

    const TDatabaseSettings kw =
        dtmDBGeral::ParseSettings("host=localhost port=5432 dbname=gestao user=cht password='a b'");
    EXPECT_EQ(kw.driver, QString("QPSQL"));
    EXPECT_EQ(kw.host, QString("localhost"));
    EXPECT_EQ(kw.port, 5432);
    EXPECT_EQ(kw.databaseName, QString("gestao"));
    EXPECT_EQ(kw.password, QString("a b"));

    EXPECT_THROW(dtmDBGeral::ParseSettings("  "), EServerError);
}

TEST_P(FrameworkDataTest, QueryReopenReadsTheTableAfreshAndKeepsItsFields)
{
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName("CDCLIENTE").asString(), QString("1"));
    EXPECT_EQ(q.fieldByName("NRINSJURCLIE").displayText(), QString("12.345.678/0001-95"));
    q.next(); // the hook reads the person kind of the row it formats
    EXPECT_EQ(q.fieldByName("NRINSJURCLIE").displayText(), QString("123.456.789-09"));

    exec("INSERT INTO CLIENTE VALUES ('4', '11111111000111', 'Delta', 'J', 'Delta ME')");
    q.Open(); // already open: nothing is read
    EXPECT_EQ(q.recordCount(), 3);
    q.Close();
    q.Open();
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.fieldByName("NRINSJURCLIE").displayLabel, QString("Inscrição"));
    EXPECT_FALSE(q.fieldByName("CDCLIENTE").visible);
    q.last();
    EXPECT_EQ(q.fieldByName("NRINSJURCLIE").displayText(), QString("99.887.766/0001-00"));
}

TEST_P(FrameworkDataTest, QueryWithoutFieldsTakesTheColumns)
{
    TADOIBQuery q;
    q.SQL = QStringList{"SELECT CDCLIENTE, NMFANTCLIE, 7 AS N FROM CLIENTE ORDER BY CDCLIENTE"};
    q.Open();
    ASSERT_EQ(q.fieldCount(), 3);
    // Unquoted names read the same on every database (PostgreSQL folds them to lower case).
    EXPECT_EQ(q.field(1).fieldName(), QString("NMFANTCLIE"));
    EXPECT_EQ(q.field(2).fieldName(), QString("N"));
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName("NMFANTCLIE").asString(), QString("Alfa"));
    EXPECT_EQ(q.fieldByName("N").asInteger(), 7);
}

TEST_P(FrameworkDataTest, QueryIsReadOnlyAndReportsFailuresInPortuguese)
{
    TADOIBQuery q("qryApaga");
    q.SQL = QStringList{"DELETE FROM CLIENTE"};
    EXPECT_THROW(q.Open(), EServerError);
    TADOIBQuery count;
    count.SQL = QStringList{"SELECT COUNT(*) AS N FROM CLIENTE"};
    count.Open();
    EXPECT_EQ(count.fieldByName("N").asInteger(), 3);

    TADOIBQuery bad("qryErrada");
    bad.SQL = QStringList{"SELECT * FROM TABELA_QUE_NAO_EXISTE"};
    try {
        bad.Open();
        FAIL() << "a query on a missing table opened";
    } catch (const EServerError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Erro ao consultar o banco de dados"));
    }
    EXPECT_FALSE(bad.Active());
}

namespace {

QString keys(std::vector<std::string> k)
{
    return QString::fromStdString(cht::wire::encodeKeyList(k));
}

class OptionsScreen : public TfrmFiltroPadrao {
public:
    QString stCliente, stFunc;
    int loads = 0;
    void btfSaveOpcClick(QObject* sender) override
    {
        SetOptionValue("stCliente", stCliente);
        SetOptionValue("stFunc", stFunc);
        TfrmFiltroPadrao::btfSaveOpcClick(sender);
    }
    void btfLoadOpcClick(QObject* sender) override
    {
        stCliente = OptionValue("stCliente");
        stFunc = OptionValue("stFunc");
        ++loads;
        TfrmFiltroPadrao::btfLoadOpcClick(sender);
    }
};

} // namespace

TEST_P(FrameworkDataTest, SavedOptionsRoundTripPerScreenAndOperator)
{
    const QString list = QString::fromStdString(cht::wire::encodeKeyList({"1", "a,b"}));
    {
        OptionsScreen screen;
        screen.lblCodTela->setText("COT09801");
        screen.stCliente = list;
        screen.SaveOptions("Clientes grandes");
        screen.stCliente.clear();
        screen.SaveOptions("Vazias");
    }
    OptionsScreen again;
    again.lblCodTela->setText("COT09801");
    EXPECT_EQ(again.SavedOptionNames(), QStringList({"Clientes grandes", "Vazias"}));
    EXPECT_EQ(again.cdsCarregaOpcoes.recordCount(), 2);
    again.LoadOptions("Clientes grandes");
    EXPECT_EQ(again.loads, 1);
    EXPECT_EQ(again.stCliente, list);
    EXPECT_EQ(again.stFunc, QString());
    EXPECT_EQ(again.OptionSetName(), QString("Clientes grandes"));
    again.LoadOptions("Vazias");
    EXPECT_EQ(again.stCliente, QString());

    // Another operator and another screen see none of them.
    Corvanta::SetSession("OPER2", "127.0.0.1", 8080);
    EXPECT_TRUE(again.SavedOptionNames().isEmpty());
    Corvanta::SetSession("OPER1", "127.0.0.1", 8080);
    again.lblCodTela->setText("COT09899");
    EXPECT_TRUE(again.SavedOptionNames().isEmpty());
    again.lblCodTela->setText("COT09801");

    again.DeleteOptions("Vazias");
    EXPECT_EQ(again.SavedOptionNames(), QStringList({"Clientes grandes"}));
}

TEST_P(FrameworkDataTest, SavingFromTheMenuAsksForAName)
{
    QString proposed;
    DialogResponder::set([&](const DialogRequest& r) -> std::optional<DialogReply> {
        if (r.kind == "input") {
            proposed = r.value;
            return DialogReply{mrOk, "  Minhas  ", {}};
        }
        return DialogReply{mrOk, {}, {}};
    });
    OptionsScreen screen;
    screen.lblCodTela->setText("COT09801");
    screen.stFunc = "[\"F1\"]";
    QAction* save = screen.ppmOpcoes->findChild<QAction*>("mnuSalvarOpcoes");
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(screen.SavedOptionNames(), QStringList({"Minhas"}));
    save->trigger(); // the name last used is proposed
    EXPECT_EQ(proposed, QString("Minhas"));

    DialogResponder::set([](const DialogRequest&) -> std::optional<DialogReply> {
        return DialogReply{mrCancel, {}, {}};
    });
    screen.stFunc = "[\"F2\"]";
    save->trigger(); // cancelled: nothing saved
    screen.LoadOptions("Minhas");
    EXPECT_EQ(screen.stFunc, QString("[\"F1\"]"));
}

TEST_P(FrameworkDataTest, OptionSetsKeepTheNamedCriteriaOfTheBaseScreen)
{
    OptionsScreen screen;
    screen.lblCodTela->setText("COT09801");
    auto* box = new QCheckBox("Caixa", screen.grbFiltroPadrao);
    box->setObjectName("chbCaixa");
    auto* unnamed = new QCheckBox("Sem nome", screen.grbFiltroPadrao);
    auto* first = new QRadioButton("Um", screen.grbFiltroPadrao);
    first->setObjectName("rbtUm");
    auto* second = new QRadioButton("Dois", screen.grbFiltroPadrao);
    second->setObjectName("rbtDois");
    auto* date = new cht::platform::TDateEditPlus(screen.grbFiltroPadrao);
    date->setObjectName("depData");

    box->setChecked(true);
    second->setChecked(true);
    date->setText("05/03/2024");
    screen.stCliente = keys({"7"});
    screen.SaveOptions("Completa");

    box->setChecked(false);
    unnamed->setChecked(true);
    first->setChecked(true);
    date->setText("");
    screen.stCliente.clear();
    screen.LoadOptions("Completa");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(unnamed->isChecked()) << "an unnamed control is not the set's";
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
    EXPECT_EQ(date->typedText(), QString("05/03/2024"));
    EXPECT_EQ(screen.stCliente, keys({"7"}));

    // A set that holds none of them leaves them as they are.
    OptionStore::save("COT09801", "OPER1", "Antiga", {"stCliente=", "stFunc="});
    box->setChecked(false);
    screen.LoadOptions("Antiga");
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(second->isChecked());
    EXPECT_EQ(date->typedText(), QString("05/03/2024"));
    EXPECT_EQ(screen.stCliente, QString());
}

namespace {

QPushButton* button(QDialog* d, const char* name)
{
    return d->findChild<QPushButton*>(name);
}

void clickRow(QTableView* view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

TEST_P(FrameworkDataTest, PickListReturnsWhatWasPickedWithTheSearchBox)
{
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);
    q.setRecNo(2);

    QString selection = keys({"1"});
    QStringList shownNumbers, headers;
    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QString("Cliente"));
        auto* view = d->findChild<QTableView*>("grdLista");
        auto* search = d->findChild<QLineEdit*>("edtPesquisa");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(search, nullptr);
        for (int c = 1; c < view->model()->columnCount(); ++c)
            headers << view->model()->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < view->model()->rowCount(); ++r)
            shownNumbers << view->model()->index(r, 1).data().toString();
        EXPECT_EQ(view->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

        QTest::keyClicks(search, "bet");
        ASSERT_EQ(view->model()->rowCount(), 1);
        clickRow(view, 0); // ticks Beta
        search->clear();
        ASSERT_EQ(view->model()->rowCount(), 3);
        QTest::mouseClick(button(d, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(
        PesquisaLista(&dts, "CDCLIENTE", "Cliente|Não há cliente cadastrado.", false, selection));
    EXPECT_EQ(headers, QStringList({"Inscrição", "Nome Fantasia", "Razão Social"}));
    EXPECT_EQ(shownNumbers,
              QStringList({"12.345.678/0001-95", "123.456.789-09", "99.887.766/0001-00"}));
    EXPECT_EQ(selection, keys({"1", "2"}));
    EXPECT_EQ(q.recNo(), 2); // the current row is where it was
}

TEST_P(FrameworkDataTest, PickListMarkAllUnmarkAllAndCancel)
{
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);

    QString selection = keys({"3"});
    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(button(d, "btnMarcarTodos"), Qt::LeftButton);
        QTest::mouseClick(button(d, "btnCancelar"), Qt::LeftButton);
    });
    EXPECT_FALSE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|vazio", false, selection));
    EXPECT_EQ(selection, keys({"3"}));

    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(button(d, "btnDesmarcarTodos"), Qt::LeftButton);
        QTest::mouseClick(button(d, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|vazio", false, selection));
    EXPECT_EQ(selection, QString()); // nothing picked is the empty text

    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(button(d, "btnMarcarTodos"), Qt::LeftButton);
        QTest::mouseClick(button(d, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|vazio", false, selection));
    EXPECT_EQ(selection, keys({"1", "2", "3"}));
}

TEST_P(FrameworkDataTest, PickListOverNoRowsShowsTheEmptyText)
{
    exec("DELETE FROM CLIENTE");
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);
    DialogResponder::set([](const DialogRequest&) -> std::optional<DialogReply> {
        return DialogReply{mrOk, {}, {}};
    });
    QString selection = keys({"1"});
    EXPECT_FALSE(
        PesquisaLista(&dts, "CDCLIENTE", "Cliente|Não há cliente cadastrado.", false, selection));
    ASSERT_EQ(DialogResponder::records().size(), 1u);
    EXPECT_EQ(DialogResponder::records()[0].title, QString("Cliente"));
    EXPECT_EQ(DialogResponder::records()[0].text, QString("Não há cliente cadastrado."));
    EXPECT_EQ(selection, keys({"1"}));
}

TEST_P(FrameworkDataTest, PickListMovesNoCursorAndShowsAFailingTextAsEmpty)
{
    struct Refreshes : cht::platform::DataLink {
        int count = 0;
        void dataSetChanged() override { ++count; }
    } refreshes;
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);
    dts.addLink(&refreshes);
    q.setRecNo(3);
    refreshes.count = 0;
    q.fieldByName("NMFANTCLIE").onGetText = [](cht::platform::TField& f, QString& text, bool) {
        if (f.asString() == "Beta")
            throw cht::platform::DataSetError("texto");
        text = f.asString();
    };
    QStringList names;
    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        auto* view = d->findChild<QTableView*>("grdLista");
        for (int r = 0; r < view->model()->rowCount(); ++r)
            names << view->model()->index(r, 2).data().toString();
        QTest::mouseClick(button(d, "btnCancelar"), Qt::LeftButton);
    });
    QString selection;
    EXPECT_FALSE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|x", false, selection));
    EXPECT_EQ(names, QStringList({"Alfa", "", "Gama"}));
    EXPECT_EQ(q.recNo(), 3);
    EXPECT_EQ(q.activeRecord(), 0);
    EXPECT_EQ(refreshes.count, 0) << "the pick list moved a control";
    dts.removeLink(&refreshes);
}

TEST_P(FrameworkDataTest, PickListNarrowsByCodeNumberOrNameIgnoringCaseAccentsAndPunctuation)
{
    exec("INSERT INTO CLIENTE VALUES ('XPTO9', '55566677000188', 'Açaí Têxtil', 'J', "
         "'Açaí Têxtil São João Ltda')");
    // Enough clients that a narrow list is searched row by row, a wide one as one text.
    for (int i = 1; i <= 12; ++i)
        exec(QString("INSERT INTO CLIENTE VALUES ('Z%1', '700000000001%1', 'Zeta %1', 'J', 'Zeta')")
                 .arg(i, 2, 10, QChar('0')));
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);

    std::vector<std::pair<QString, QStringList>> seen; // typed text, names on view
    QString counts;
    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        auto* view = d->findChild<QTableView*>("grdLista");
        auto* search = d->findChild<QLineEdit*>("edtPesquisa");
        for (const char* typed :
             {"12.345.678/0001", "99887766", "GAMA s.a", "acai tex", "SÃO joão", "xpto", "beto", "",
              "zeta 1", "zeta 12", "gam", "gama s", "alfa", "alfa ltda"}) {
            search->setText(QString::fromUtf8(typed)); // QTest types ASCII only
            QStringList names;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                names << view->model()->index(r, 2).data().toString();
            seen.emplace_back(QString::fromUtf8(typed), names);
        }
        // Narrowing further keeps only rows already on view; widening brings the others back.
        search->clear();
        QTest::keyClicks(search, "a");
        const int wide = view->model()->rowCount();
        QTest::keyClicks(search, "lfa");
        const int narrow = view->model()->rowCount();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);
        EXPECT_EQ(view->model()->rowCount(), wide);
        EXPECT_EQ(narrow, 1);
        counts = d->findChild<QLabel*>("lblContagem")->text();
        QTest::mouseClick(button(d, "btnCancelar"), Qt::LeftButton);
    });
    QString selection;
    EXPECT_FALSE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|x", false, selection));
    ASSERT_EQ(seen.size(), 14u);
    EXPECT_EQ(seen[0].second, QStringList({"Alfa"})) << "formatted number";
    EXPECT_EQ(seen[1].second, QStringList({"Gama"})) << "bare number";
    EXPECT_EQ(seen[2].second, QStringList({"Gama"})) << "name, case and punctuation";
    EXPECT_EQ(seen[3].second, QStringList({"Açaí Têxtil"})) << "accents";
    EXPECT_EQ(seen[4].second, QStringList({"Açaí Têxtil"})) << "accents in the typed text";
    EXPECT_EQ(seen[5].second, QStringList({"Açaí Têxtil"})) << "the key, although not shown";
    EXPECT_EQ(seen[6].second, QStringList()) << "nothing";
    EXPECT_EQ(seen[7].second.size(), 16) << "an empty text shows every row";
    EXPECT_EQ(seen[8].second, QStringList({"Zeta 10", "Zeta 11", "Zeta 12"}));
    EXPECT_EQ(seen[9].second, QStringList({"Zeta 12"}));
    // Narrower texts over few rows on view: the rows on view are searched again.
    EXPECT_EQ(seen[10].second, QStringList({"Gama"}));
    EXPECT_EQ(seen[11].second, QStringList({"Gama"}));
    EXPECT_EQ(seen[12].second, QStringList({"Alfa"}));
    EXPECT_EQ(seen[13].second, QStringList({"Alfa"}));
    EXPECT_EQ(counts, QString("16 de 16 na lista; 0 marcados"));
}

TEST_P(FrameworkDataTest, PickListMarksOnlyTheRowsOnViewAndKeepsTicksOutOfView)
{
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.fieldByName("NMFANTCLIE").displayWidth = 70;
    q.Open();
    cht::platform::TDataSource dts(&q);

    QString selection = keys({"2", "gone"}); // a client no longer in the table
    int nameWidth = 0, charWidth = 0;
    DialogResponder::whenModal([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        auto* view = d->findChild<QTableView*>("grdLista");
        auto* search = d->findChild<QLineEdit*>("edtPesquisa");
        nameWidth = view->columnWidth(2);
        charWidth = view->fontMetrics().averageCharWidth();
        QTest::keyClicks(search, "gama");
        QTest::mouseClick(button(d, "btnMarcarTodos"), Qt::LeftButton);
        search->clear();
        // Space in the list ticks its current row; typing there goes to the search box.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 1));
        QTest::keyClick(view, Qt::Key_Space);
        QTest::keyClicks(view, "alf");
        EXPECT_EQ(search->text(), QString("alf"));
        EXPECT_EQ(view->model()->rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
    });
    EXPECT_TRUE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|x", false, selection));
    EXPECT_EQ(selection, keys({"1", "2", "3"}));
    EXPECT_GE(nameWidth, 70 * charWidth) << "the field's display width";
}

TEST_P(FrameworkDataTest, ScriptedPickListSeesTheRowsAsShown)
{
    TADOIBQuery q("qryCliente");
    defineClientQuery(q);
    q.Open();
    cht::platform::TDataSource dts(&q);
    DialogResponder::set([](const DialogRequest& r) -> std::optional<DialogReply> {
        return DialogReply{mrOk, {}, QStringList{r.keys.last()}};
    });
    QString selection;
    EXPECT_TRUE(PesquisaLista(&dts, "CDCLIENTE", "Cliente|x", false, selection));
    EXPECT_EQ(selection, keys({"3"}));
    const DialogRequest& r = DialogResponder::records().at(0);
    EXPECT_EQ(r.kind, QString("pick"));
    EXPECT_EQ(r.keys, QStringList({"1", "2", "3"}));
    EXPECT_EQ(r.rows.at(0), QString("12.345.678/0001-95 | Alfa | Alfa Ltda"));
    EXPECT_THROW(PesquisaLista(&dts, "NAOEXISTE", "Cliente|x", false, selection),
                 cht::platform::DataSetError);
}
