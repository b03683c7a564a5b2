// The render path chosen at start: Qt's own variable, then the deployment
// setting, then what the system's OpenGL reports.
#include "QmTest.h"
#include "shell/RenderPath.h"

using renderpath::Path;
using renderpath::Setting;

// Each row feeds decide() one combination of Qt's variable, deployment setting and renderer name,
// then checks the path, the number of probe calls and the logged line.
class TestRenderPath : public QObject {
    Q_OBJECT

private slots:
    void decide_data()
    {
        QTest::addColumn<QString>("qtQuickBackend");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("renderer"); // what the probe answers; "-" when it must not be asked
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("logged");
        // The enums travel through the data table as int, so they need no metatype declaration;
        // decide() casts the setting back.
        const int autoS = int(Setting::Auto), sw = int(Setting::Software), gpu = int(Setting::Gpu);
        const int S = int(Path::Software), G = int(Path::Gpu);
        QTest::newRow("llvmpipe") << "" << autoS << "llvmpipe (LLVM 15.0.6, 256 bits)" << S << "OpenGL : llvmpipe";
        QTest::newRow("softpipe") << "" << autoS << "softpipe" << S << "softpipe";
        QTest::newRow("swrast") << "" << autoS << "Mesa X11 swrast" << S << "swrast";
        // An empty answer still counts as one probe call, unlike the "-" rows, and must lead to
        // software.
        QTest::newRow("no OpenGL") << "" << autoS << "" << S << "pas d'OpenGL";
        // This name contains "LLVM" just as the llvmpipe one does, so a match on that word alone
        // would wrongly send the card to software rendering.
        QTest::newRow("real GPU") << "" << autoS << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << G << "Radeon";
        QTest::newRow("Intel") << "" << autoS << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << G << "Intel";
        QTest::newRow("setting forces software") << "" << sw << "-" << S << "paramètres de déploiement";
        QTest::newRow("setting forces GPU on llvmpipe") << "" << gpu << "-" << G << "paramètres de déploiement";
        // The setting asks for the opposite path here, so the row passes only if the variable
        // outranks it.
        QTest::newRow("Qt's variable: software") << "software" << gpu << "-" << S << "QT_QUICK_BACKEND=software";
        QTest::newRow("Qt's variable: softwarecontext") << "softwarecontext" << gpu << "-" << S << "QT_QUICK_BACKEND=softwarecontext";
        // A value outside the two software names gives the GPU path, even against a setting that
        // forces software.
        QTest::newRow("Qt's variable: other") << "rhi" << sw << "-" << G << "QT_QUICK_BACKEND=rhi";
    }
    void decide()
    {
        QFETCH(QString, qtQuickBackend);
        QFETCH(int, setting);
        QFETCH(QString, renderer);
        QFETCH(int, expected);
        QFETCH(QString, logged);
        int probes = 0;
        // The lambda stands in for the OpenGL query and counts its calls.
        const renderpath::Choice c = renderpath::decide(qtQuickBackend, Setting(setting), [&] {
            ++probes;
            return renderer;
        });
        QCOMPARE(int(c.path), expected);
        QCOMPARE(probes, renderer == QLatin1String("-") ? 0 : 1);
        const QString line = renderpath::logText(c);
        QVERIFY2(line.contains(logged), qPrintable(line));
        QVERIFY2(line.startsWith(QStringLiteral("Affichage des pages : ") +
                                 (expected == int(Path::Software) ? QStringLiteral("rendu logiciel") : QStringLiteral("processeur graphique"))),
                 qPrintable(line));
    }
};

QM_TEST_MAIN(TestRenderPath)
#include "tst_renderpath.moc"
