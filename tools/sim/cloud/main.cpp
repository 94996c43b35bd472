// unitscope-cloudsim: scripted cloud services (a monitor and an update service) on a broker, for
// trying the cloud client without the maker's cloud.

#include "core/app/UnixSignalWatcher.h"
#include "core/cloud/stomp/TCloudStompClient.h"
#include "sim/CloudSimServices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>
#include <vector>

// Parses the command line into one shared set of service options, checks each comma-separated
// broker endpoint and starts one simulated service pair per endpoint, with only Broker differing
// between them. Every instance reports through ready and lost signals to a shared counter, so a
// single "ready" line appears once all endpoints are up. The event loop runs until a termination
// signal arrives, and then each started instance is stopped. Bad input exits with status 2 before
// the event loop starts.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("unitscope-cloudsim"));
    UnixSignalWatcher signalWatcher;
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a simulated monitor service and update service on each broker given, until Ctrl+C."));
    parser.addHelpOption();
    const QCommandLineOption broker(QStringLiteral("broker"),
                                    QStringLiteral("Broker endpoints, comma-separated (required)."),
                                    QStringLiteral("HOST:PORT[,HOST:PORT...]"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("The monitor answers nothing."));
    const QCommandLineOption changeTimestamp(QStringLiteral("change-timestamp"),
                                             QStringLiteral("Every ping reply reports a new monitor start."));
    const QCommandLineOption malformed(
        QStringLiteral("malformed"),
        QStringLiteral("Send bad envelopes to the client before each ping reply."));
    const QCommandLineOption services(QStringLiteral("services"),
                                      QStringLiteral("Add N extra entries to the monitor's service list."),
                                      QStringLiteral("N"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every message received."));
    const QCommandLineOption files(QStringLiteral("files"),
                                   QStringLiteral("The update service offers and sends the files in DIR."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Make the update service misbehave (repeatable): damage-chunk, wrong-total-crc, deny, "
                       "short-end, lower-hex, drop-answer, hostile-names."),
        QStringLiteral("NAME"));
    parser.addOptions({broker, silent, changeTimestamp, malformed, services, verbose, files, fault});
    parser.process(app);

    // SkipEmptyParts drops empty pieces, so "a:1,,b:2" gives two endpoints and a value made only
    // of commas counts as missing.
    const QStringList endpoints = parser.value(broker).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (endpoints.isEmpty()) {
        err << "unitscope-cloudsim: --broker HOST:PORT is required" << Qt::endl;
        return 2;
    }
    CloudSimServices::Options options;
    options.Silent = parser.isSet(silent);
    options.ChangeTimestamp = parser.isSet(changeTimestamp);
    options.Malformed = parser.isSet(malformed);
    options.FilesFolder = parser.value(files);
    // Each --fault name sets one flag in options.Faults, and repeating a name sets the same flag
    // again. An unknown name aborts with status 2.
    for (const QString& name : parser.values(fault)) {
        CloudSimFiles::Faults& f = options.Faults;
        bool* flag = name == QStringLiteral("damage-chunk")      ? &f.DamageChunk
                     : name == QStringLiteral("wrong-total-crc") ? &f.WrongTotalCrc
                     : name == QStringLiteral("deny")            ? &f.Deny
                     : name == QStringLiteral("short-end")       ? &f.ShortEnd
                     : name == QStringLiteral("lower-hex")       ? &f.LowerHex
                     : name == QStringLiteral("drop-answer")     ? &f.DropAnswer
                     : name == QStringLiteral("hostile-names")   ? &f.HostileNames
                                                                 : nullptr;
        if (flag == nullptr) {
            err << "unitscope-cloudsim: unknown fault " << name << Qt::endl;
            return 2;
        }
        *flag = true;
    }
    // ok starts true so an absent --services passes the check with 0; toInt clears it for text
    // such as "12x".
    bool ok = true;
    options.ExtraServices = parser.isSet(services) ? parser.value(services).toInt(&ok) : 0;
    if (!ok || options.ExtraServices < 0 || options.ExtraServices > 100000) {
        err << "unitscope-cloudsim: --services needs a number from 0 to 100000" << Qt::endl;
        return 2;
    }

    // running owns every started instance. It is declared after out, ready and endpoints, so it is
    // destroyed before them and no connected lambda is left referring to a destroyed local.
    std::vector<std::unique_ptr<CloudSimServices>> running;
    // Counts instances that are currently ready. With three endpoints, "ready" prints when the
    // third reports; a lost broker lowers the count, so a later ready from it prints "ready"
    // again.
    int ready = 0;
    for (const QString& endpoint : endpoints) {
        try {
            // Parsing here only validates the entry: anything SplitAddrs rejects, or anything that
            // yields other than exactly one address, stops the program with status 2.
            const TAddresses parsed = TCloudStompClient::SplitAddrs(endpoint.toLatin1());
            if (parsed.size() != 1)
                throw EStomp("one HOST:PORT per entry");
        } catch (const EStomp& error) {
            err << "unitscope-cloudsim: bad broker endpoint " << endpoint << ": " << error.what() << Qt::endl;
            return 2;
        }
        // options is reused on every pass of the loop, and only Broker is changed for each
        // endpoint.
        options.Broker = endpoint;
        auto sim = std::make_unique<CloudSimServices>(options);
        // The lambda takes endpoint by value because the loop variable does not outlive this pass,
        // while the counter and streams are taken by reference from main.
        QObject::connect(sim.get(), &CloudSimServices::ready, [&, endpoint] {
            out << "services ready on " << endpoint << Qt::endl;
            if (++ready == static_cast<int>(endpoints.size()))
                out << "ready" << Qt::endl;
        });
        QObject::connect(sim.get(), &CloudSimServices::lost, [&, endpoint] {
            --ready;
            out << "broker lost: " << endpoint << Qt::endl;
        });
        if (parser.isSet(verbose))
            QObject::connect(sim.get(), &CloudSimServices::logLine, [&out, endpoint](const QString& line) {
                out << endpoint << ": " << line << Qt::endl;
            });
        sim->Start();
        running.push_back(std::move(sim));
    }
    // quit ends app.exec(), and the loop after it stops each instance before main returns.
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, &QCoreApplication::quit);
    const int status = app.exec();
    for (auto& sim : running)
        sim->Stop();
    return status;
}
