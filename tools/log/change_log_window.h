// "Журнал изменений": every write of this session, one row a setting written, kept
// up to date as writes are made; saved as CSV.
#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;

class ChangeLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChangeLogWindow(QWidget* parent = nullptr);

    void savecsv();  // asks for the file, then save_csv
    bool save_csv(const QString& path);
    void refresh();

    QTableWidget* table;
    QLabel* status;
};
