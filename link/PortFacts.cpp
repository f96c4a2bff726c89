/*
 * Derives an adapter's lasting identity and its display text from port facts; the serial prefix
 * keeps a serial number from ever equalling a by-id path.
 */
#include "PortFacts.h"

#include <QStringList>

QString PortIdentity(const PortFacts& facts) {
    return facts.serial.isEmpty() ? facts.byId : QStringLiteral("serial:") + facts.serial;
}

QString PortFactsText(const PortFacts& facts) {
    QStringList lines{facts.device};
    if (!facts.byId.isEmpty())
        lines << facts.byId;
    if (!facts.maker.isEmpty())
        lines << QStringLiteral("厂商: ") + facts.maker;
    if (!facts.model.isEmpty())
        lines << QStringLiteral("型号: ") + facts.model;
    if (!facts.serial.isEmpty())
        lines << QStringLiteral("序列号: ") + facts.serial;
    return lines.join(u'\n');
}
