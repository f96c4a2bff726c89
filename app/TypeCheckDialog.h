#pragma once

#include "ChannelReading.h"

#include <QDialog>

class LiveReadings;
class QLabel;
class QLineEdit;
class QTableWidget;

// "类型核对" on one channel: from its latest reading, its set type and the
// module temperature, what each of the eight types would read from the same
// voltage and whether in that type's range. With a "参考温度" the table is
// ranked by how near each comes to it and the suggestion shows. It asks for
// fresh temperatures as it opens and follows every reading that comes.
class TypeCheckDialog : public QDialog {
    Q_OBJECT
public:
    TypeCheckDialog(const Thermo::ChannelFields& channel, LiveReadings& readings, QWidget* parent);

private:
    void Refresh();

    Thermo::ChannelFields channel_;
    LiveReadings& readings_;

    QLabel* lblSituation = nullptr;
    QLineEdit* txtReference = nullptr;
    QTableWidget* tblTypes = nullptr;
    QLabel* lblSuggestion = nullptr;
};
