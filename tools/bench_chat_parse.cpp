// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: the CPU a served board spends deciding what a chat body is, the strict grammar
// (server/chat_request) against the decision it replaced (the first "at+", the text after it cut
// at its first "=" or "?"), kept here as the baseline, over the same bodies in alternating turns.
// Usage: bench_chat_parse [ROUNDS]   (default 200000 bodies a turn)
#include "server/chat_request.h"
#include "tools/bench_support.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The decision as it was: which command the board would get, "" for none.
QString OldDecision(const QString& body)
{
    const qsizetype at = body.indexOf(QStringLiteral("at+"));
    if (at < 0)
        return QString();
    if (body.toUtf8().size() > kMaxCommandBytes)
        return QString();
    const QString uncut = body.mid(at + 3);
    QString c = uncut;
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    const qsizetype question = c.indexOf(QLatin1Char('?'));
    qsizetype cut = -1;
    if (eq >= 0 && question >= 0)
        cut = std::min(eq, question);
    else
        cut = std::max(eq, question);
    if (cut >= 0)
        c.truncate(cut);
    if (c == QStringLiteral("state") && uncut.contains(QLatin1Char('?')))
        return QStringLiteral("at+state?");
    if (c == QStringLiteral("log1h") || c == QStringLiteral("log12h"))
        return body.mid(at);
    return body;
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    // What a client polling once a second sends, with an output switched now and then, a chart,
    // a phone's words, and the hostile kinds.
    const QStringList bodies { "at+state?", "at+state?", "at+state?", "at+state?", "at+state?",
        "at+state?", "at+port3=1", "at+port3=0", "at+log1h=temperatura", "at+log12h=kociol",
        "AT+STATE?", "At+port5=1", "stan", "pomoc", "at+state?at+port3=1", "at+state=at+port3=1",
        "at+log1h=at+port1=1", "at+state?\nat+port3=1", "hej at+port5=0",
        "at+port1=1 " + QString(60, u'x') };
    volatile qsizetype sink = 0;
    const auto oldTurn = [&] {
        const double start = bench::ThreadCpuMs();
        for (int i = 0; i < rounds; ++i)
            sink = sink + OldDecision(bodies[i % bodies.size()]).size();
        return (bench::ThreadCpuMs() - start) * 1e6 / rounds;
    };
    const auto newTurn = [&] {
        const double start = bench::ThreadCpuMs();
        for (int i = 0; i < rounds; ++i)
            sink = sink + ParseChatBody(bodies[i % bodies.size()]).command.size();
        return (bench::ThreadCpuMs() - start) * 1e6 / rounds;
    };
    // Warm caches and allocator first.
    oldTurn();
    newTurn();
    std::vector<double> olds, news, ratios;
    for (int turn = 0; turn < 11; ++turn) {
        const double o = oldTurn();
        const double n = newTurn();
        olds.push_back(o);
        news.push_back(n);
        ratios.push_back(n / o);
    }
    std::printf("deciding what a chat body is, %d bodies a turn (a mix of %lld), 11 turns each, "
                "thread CPU\n",
        rounds, static_cast<long long>(bodies.size()));
    std::printf("  strict grammar   : median %7.1f ns a body\n", bench::Median(news));
    std::printf("  earlier decision : median %7.1f ns a body\n", bench::Median(olds));
    std::printf("  ratio            : median %5.2f x (%.2f-%.2f)\n", bench::Median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    return sink < 0 ? 1 : 0;
}
