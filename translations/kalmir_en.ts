<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
  <context>
    <name>kalmir</name>
    <message>
      <source>Шлюз не найден:
неизвестный адрес</source>
      <translation>Gateway not found:
unknown address</translation>
    </message>
    <message>
      <source>Шлюз отказал
в соединении</source>
      <translation>Gateway refused
the connection</translation>
    </message>
    <message>
      <source>Шлюз не отвечает
</source>
      <translation>Gateway does not answer
</translation>
    </message>
    <message>
      <source>отменено</source>
      <translation>cancelled</translation>
    </message>
    <message>
      <source>связь потеряна</source>
      <translation>link lost</translation>
    </message>
    <message>
      <source>прибор отказал, исключение %1</source>
      <translation>meter refused, exception %1</translation>
    </message>
    <message>
      <source>нет ответа</source>
      <translation>no answer</translation>
    </message>
    <message>
      <source>ответ искажён</source>
      <translation>answer corrupted</translation>
    </message>
    <message>
      <source>неверный ответ</source>
      <translation>wrong answer</translation>
    </message>
    <message>
      <source>нет связи</source>
      <translation>no link</translation>
    </message>
    <message>
      <source>прибор не подтвердил</source>
      <translation>meter did not confirm</translation>
    </message>
    <message>
      <source>Запись %1</source>
      <translation>Write %1</translation>
    </message>
    <message>
      <source>Чтение %1</source>
      <translation>Read %1</translation>
    </message>
    <message>
      <source> из %1</source>
      <translation> of %1</translation>
    </message>
    <message>
      <source>страница закрыта</source>
      <translation>page closed</translation>
    </message>
    <message>
      <source>выбран другой прибор</source>
      <translation>another meter selected</translation>
    </message>
    <message>
      <source>окно</source>
      <translation>window</translation>
    </message>
    <message>
      <source>измерения</source>
      <translation>measurements</translation>
    </message>
    <message>
      <source>дозатор</source>
      <translation>doser</translation>
    </message>
    <message>
      <source>поиск</source>
      <translation>search</translation>
    </message>
    <message>
      <source>таймаут</source>
      <translation>timeout</translation>
    </message>
    <message>
      <source>ошибка CRC</source>
      <translation>CRC error</translation>
    </message>
    <message>
      <source>исключение %1</source>
      <translation>exception %1</translation>
    </message>
    <message>
      <source>не отправлен</source>
      <translation>not sent</translation>
    </message>
    <message>
      <source>03 чтение</source>
      <translation>03 read</translation>
    </message>
    <message>
      <source>04 чтение вх.</source>
      <translation>04 read inp.</translation>
    </message>
    <message>
      <source>06 запись</source>
      <translation>06 write</translation>
    </message>
    <message>
      <source>16 запись</source>
      <translation>16 write</translation>
    </message>
    <message>
      <source>17 идентификация</source>
      <translation>17 identification</translation>
    </message>
    <message>
      <source>08 сброс связи</source>
      <translation>08 link reset</translation>
    </message>
    <message>
      <source> (блок)</source>
      <translation> (block)</translation>
    </message>
    <message>
      <source> (вместо блока)</source>
      <translation> (instead of block)</translation>
    </message>
    <message>
      <source>Выкл.</source>
      <translation>Off.</translation>
    </message>
    <message>
      <source>Вкл.</source>
      <translation>On.</translation>
    </message>
    <message>
      <source>старт</source>
      <translation>start</translation>
    </message>
    <message>
      <source>Доп. настройки</source>
      <translation>Add. settings</translation>
    </message>
    <message>
      <source>Старт калибровки</source>
      <translation>Calibration start</translation>
    </message>
    <message>
      <source>Дозатор</source>
      <translation>Doser</translation>
    </message>
    <message>
      <source>Дозирование</source>
      <translation>Dosing</translation>
    </message>
    <message>
      <source>Стоп дозирования</source>
      <translation>Dosing stop</translation>
    </message>
    <message>
      <source>Старт дозирования</source>
      <translation>Dosing start</translation>
    </message>
    <message>
      <source>Калибровка</source>
      <translation>Calibration</translation>
    </message>
    <message>
      <source>Стоп</source>
      <translation>Stop</translation>
    </message>
    <message>
      <source>Старт</source>
      <translation>Start</translation>
    </message>
    <message>
      <source>Фактический объем,м3</source>
      <translation>Actual volume, m3</translation>
    </message>
    <message>
      <source>Автомат калибровки</source>
      <translation>Calibration automaton</translation>
    </message>
    <message>
      <source>Сохранить эталонную опору</source>
      <translation>Save reference support</translation>
    </message>
    <message>
      <source>Инициализация ВВ</source>
      <translation>Secondary converter initialization</translation>
    </message>
    <message>
      <source>Калибр. ток.</source>
      <translation>Current calib.</translation>
    </message>
    <message>
      <source>0 мА</source>
      <translation>0 mA</translation>
    </message>
    <message>
      <source>4 мА</source>
      <translation>4 mA</translation>
    </message>
    <message>
      <source>5 мА</source>
      <translation>5 mA</translation>
    </message>
    <message>
      <source>20 мА</source>
      <translation>20 mA</translation>
    </message>
    <message>
      <source>Калибровка ток. вых.</source>
      <translation>Current output calibration</translation>
    </message>
    <message>
      <source>Обнулить объемы</source>
      <translation>Reset volumes</translation>
    </message>
    <message>
      <source>Инициализация</source>
      <translation>Initialization</translation>
    </message>
    <message>
      <source>Провести инициализацию</source>
      <translation>Run initialization</translation>
    </message>
    <message>
      <source>записано</source>
      <translation>written</translation>
    </message>
    <message>
      <source>записано, прочитано обратно: совпадает</source>
      <translation>written, read back: matches</translation>
    </message>
    <message>
      <source>записано, прочитано обратно другое: %1</source>
      <translation>written, read back differs: %1</translation>
    </message>
    <message>
      <source>не записано: %1</source>
      <translation>not written: %1</translation>
    </message>
    <message>
      <source>не подтверждено: %1</source>
      <translation>not confirmed: %1</translation>
    </message>
    <message>
      <source>ожидание ответа прервано</source>
      <translation>waiting for the answer interrupted</translation>
    </message>
    <message>
      <source>не выполнено: %1</source>
      <translation>not done: %1</translation>
    </message>
    <message>
      <source>Команда</source>
      <translation>Command</translation>
    </message>
    <message>
      <source>Регистр %1</source>
      <translation>Register %1</translation>
    </message>
    <message>
      <source>Время;Откуда;Страница;Настройка;Регистр;Было;Записано;Итог;Прибор
</source>
      <translation>Time;Source;Page;Setting;Register;Was;Written;Outcome;Meter
</translation>
    </message>
    <message>
      <source>не прочитано</source>
      <translation>not read</translation>
    </message>
    <message>
      <source>запрос</source>
      <translation>request</translation>
    </message>
    <message>
      <source>ответ</source>
      <translation>answer</translation>
    </message>
    <message>
      <source>исключение</source>
      <translation>exception</translation>
    </message>
    <message>
      <source>мусор</source>
      <translation>garbage</translation>
    </message>
    <message>
      <source>недопустимая функция</source>
      <translation>illegal function</translation>
    </message>
    <message>
      <source>недопустимый адрес данных</source>
      <translation>illegal data address</translation>
    </message>
    <message>
      <source>недопустимое значение</source>
      <translation>illegal data value</translation>
    </message>
    <message>
      <source>отказ прибора</source>
      <translation>meter failure</translation>
    </message>
    <message>
      <source>запрос принят, выполняется</source>
      <translation>request accepted, in progress</translation>
    </message>
    <message>
      <source>прибор занят</source>
      <translation>meter busy</translation>
    </message>
    <message>
      <source>ошибка чётности памяти</source>
      <translation>memory parity error</translation>
    </message>
    <message>
      <source>шлюз: нет пути</source>
      <translation>gateway: no path</translation>
    </message>
    <message>
      <source>шлюз: прибор не ответил</source>
      <translation>gateway: meter did not answer</translation>
    </message>
    <message>
      <source>%1: неизвестное</source>
      <translation>%1: unknown</translation>
    </message>
    <message>
      <source>время, с;адрес;функция;что;содержание;байты</source>
      <translation>time, s;address;function;what;content;bytes</translation>
    </message>
    <message>
      <source>контрольная сумма не сходится</source>
      <translation>checksum does not match</translation>
    </message>
    <message>
      <source>не кадр: %1 байт</source>
      <translation>not a frame: %1 bytes</translation>
    </message>
    <message>
      <source>чтение %1, %2 рег.</source>
      <translation>read %1, %2 reg.</translation>
    </message>
    <message>
      <source>запись </source>
      <translation>write </translation>
    </message>
    <message>
      <source>идентификация</source>
      <translation>identification</translation>
    </message>
    <message>
      <source>сброс настроек связи</source>
      <translation>link settings reset</translation>
    </message>
    <message>
      <source>диагностика, подфункция %1</source>
      <translation>diagnostics, subfunction %1</translation>
    </message>
    <message>
      <source>функция %1</source>
      <translation>function %1</translation>
    </message>
    <message>
      <source>исключение </source>
      <translation>exception </translation>
    </message>
    <message>
      <source>%1 рег.: %2</source>
      <translation>%1 reg.: %2</translation>
    </message>
    <message>
      <source>подтверждено</source>
      <translation>confirmed</translation>
    </message>
    <message>
      <source>ответ, функция %1</source>
      <translation>answer, function %1</translation>
    </message>
    <message>
      <source>нет ответа на: </source>
      <translation>no answer to: </translation>
    </message>
    <message>
      <source>Раб. реж. без инициализации</source>
      <translation>Working mode without initialization</translation>
    </message>
    <message>
      <source>Некорректная опора</source>
      <translation>Incorrect support</translation>
    </message>
    <message>
      <source>Q &gt; Qнаиб</source>
      <translation>Q &gt; Qmax</translation>
    </message>
    <message>
      <source>Устойч. зашкал АЦП сигнала</source>
      <translation>Persistent ADC signal overrange</translation>
    </message>
    <message>
      <source>Зашкал АЦП сигнала</source>
      <translation>ADC signal overrange</translation>
    </message>
    <message>
      <source>Зашкал входного усилителя</source>
      <translation>Input amplifier overrange</translation>
    </message>
    <message>
      <source>Перегрев прибора</source>
      <translation>Meter overheating</translation>
    </message>
    <message>
      <source>Ошибка токового выхода</source>
      <translation>Current output error</translation>
    </message>
    <message>
      <source>Некорректый КР1</source>
      <translation>Incorrect KP1</translation>
    </message>
    <message>
      <source>Некорректый КР2</source>
      <translation>Incorrect KP2</translation>
    </message>
    <message>
      <source>Пустая труба</source>
      <translation>Empty pipe</translation>
    </message>
    <message>
      <source>Проводимость вне диапазона</source>
      <translation>Conductivity out of range</translation>
    </message>
    <message>
      <source>Расход ниже Qмин польз.</source>
      <translation>Flow below user Qmin</translation>
    </message>
    <message>
      <source>Расход выше Qмакс польз.</source>
      <translation>Flow above user Qmax</translation>
    </message>
    <message>
      <source>!!!НЕТ!!!</source>
      <translation>!!!NO!!!</translation>
    </message>
    <message>
      <source>Проведена</source>
      <translation>Done</translation>
    </message>
    <message>
      <source>Прямое</source>
      <translation>Forward</translation>
    </message>
    <message>
      <source>Обратное</source>
      <translation>Reverse</translation>
    </message>
    <message>
      <source>Выкл</source>
      <translation>Off</translation>
    </message>
    <message>
      <source>Вкл</source>
      <translation>On</translation>
    </message>
    <message>
      <source>Работа</source>
      <translation>Operation</translation>
    </message>
    <message>
      <source>Сервис</source>
      <translation>Service</translation>
    </message>
    <message>
      <source>Настройка</source>
      <translation>Setup</translation>
    </message>
    <message>
      <source>Малый</source>
      <translation>Low</translation>
    </message>
    <message>
      <source>Средний</source>
      <translation>Medium</translation>
    </message>
    <message>
      <source>Большой</source>
      <translation>High</translation>
    </message>
    <message>
      <source>Q, л/мин</source>
      <translation>Q, l/min</translation>
    </message>
    <message>
      <source>Q, м3/ч</source>
      <translation>Q, m3/h</translation>
    </message>
    <message>
      <source>Q ср. польз. л/мин</source>
      <translation>Q user avg. l/min</translation>
    </message>
    <message>
      <source>Q ср. польз. м3/ч</source>
      <translation>Q user avg. m3/h</translation>
    </message>
    <message>
      <source>Qm, кг/мин</source>
      <translation>Qm, kg/min</translation>
    </message>
    <message>
      <source>Qm, т/ч</source>
      <translation>Qm, t/h</translation>
    </message>
    <message>
      <source>Q наиб. л/мин</source>
      <translation>Q max. l/min</translation>
    </message>
    <message>
      <source>Q наиб. м3/ч</source>
      <translation>Q max. m3/h</translation>
    </message>
    <message>
      <source>Время наработки, ч</source>
      <translation>Operating time, h</translation>
    </message>
    <message>
      <source>Суммарный объём, м3</source>
      <translation>Total volume, m3</translation>
    </message>
    <message>
      <source>М сумм., т</source>
      <translation>M total, t</translation>
    </message>
    <message>
      <source>Прямой объём, м3</source>
      <translation>Forward volume, m3</translation>
    </message>
    <message>
      <source>М+, т</source>
      <translation>M+, t</translation>
    </message>
    <message>
      <source>Обратный объём, м3</source>
      <translation>Reverse volume, m3</translation>
    </message>
    <message>
      <source>М-, т</source>
      <translation>M-, t</translation>
    </message>
    <message>
      <source>Объём по модулю, м3</source>
      <translation>Absolute volume, m3</translation>
    </message>
    <message>
      <source>|M|, т</source>
      <translation>|M|, t</translation>
    </message>
    <message>
      <source>Набранная доза, м3</source>
      <translation>Dispensed dose, m3</translation>
    </message>
    <message>
      <source>Время дозирования, с</source>
      <translation>Dosing time, s</translation>
    </message>
    <message>
      <source>Состояние</source>
      <translation>State</translation>
    </message>
    <message>
      <source>Набранная доза, т</source>
      <translation>Dispensed dose, t</translation>
    </message>
    <message>
      <source>Частота, выход 1, Гц</source>
      <translation>Frequency, output 1, Hz</translation>
    </message>
    <message>
      <source>Частота, выход 2, Гц</source>
      <translation>Frequency, output 2, Hz</translation>
    </message>
    <message>
      <source>Выходной ток, мА</source>
      <translation>Output current, mA</translation>
    </message>
    <message>
      <source>Контрольная сумма ПО</source>
      <translation>Firmware checksum</translation>
    </message>
    <message>
      <source>Режим работы</source>
      <translation>Operating mode</translation>
    </message>
    <message>
      <source>Напраление потока</source>
      <translation>Flow direction</translation>
    </message>
    <message>
      <source>Текущий диапазон расхода</source>
      <translation>Current flow range</translation>
    </message>
    <message>
      <source>Сопротивление канала, кОм</source>
      <translation>Channel resistance, kOhm</translation>
    </message>
    <message>
      <source>t приб. внутр., C</source>
      <translation>t meter internal, C</translation>
    </message>
    <message>
      <source>Калибровка по опоре</source>
      <translation>Support calibration</translation>
    </message>
    <message>
      <source>Текущая опора</source>
      <translation>Current support</translation>
    </message>
    <message>
      <source>Сигнал усил. OUTP</source>
      <translation>Amplifier signal OUTP</translation>
    </message>
    <message>
      <source>Измерения</source>
      <translation>Measurements</translation>
    </message>
    <message>
      <source>Диапазон расхода</source>
      <translation>Flow range</translation>
    </message>
    <message>
      <source>Основные параметры</source>
      <translation>Main parameters</translation>
    </message>
    <message>
      <source>Индикатор</source>
      <translation>Indicator</translation>
    </message>
    <message>
      <source>Тип выхода / Активный уровень</source>
      <translation>Output type / Active level</translation>
    </message>
    <message>
      <source>Логический / Связь</source>
      <translation>Logical / Link</translation>
    </message>
    <message>
      <source>Период импульсов, мс</source>
      <translation>Pulse period, ms</translation>
    </message>
    <message>
      <source>Коэфф. KP, имп/л</source>
      <translation>Coeff. KP, pulses/l</translation>
    </message>
    <message>
      <source>Коэфф. КРm, имп/кг</source>
      <translation>Coeff. KPm, pulses/kg</translation>
    </message>
    <message>
      <source>Макс. расход л/мин</source>
      <translation>Max. flow l/min</translation>
    </message>
    <message>
      <source>Максимальная частота</source>
      <translation>Maximum frequency</translation>
    </message>
    <message>
      <source>Аварийная частота</source>
      <translation>Alarm frequency</translation>
    </message>
    <message>
      <source>Номер объекта</source>
      <translation>Object number</translation>
    </message>
    <message>
      <source>Константа основного фильтра расхода</source>
      <translation>Main flow filter constant</translation>
    </message>
    <message>
      <source>Количество быстрых фильтров</source>
      <translation>Number of fast filters</translation>
    </message>
    <message>
      <source>Время усреднения для расчета Qср. польз.</source>
      <translation>Averaging time for user Qavg</translation>
    </message>
    <message>
      <source>По убыванию</source>
      <translation>Descending</translation>
    </message>
    <message>
      <source>По нарастанию</source>
      <translation>Ascending</translation>
    </message>
    <message>
      <source>Мин. польз. расход</source>
      <translation>Min. user flow</translation>
    </message>
    <message>
      <source>Макс. польз. расход</source>
      <translation>Max. user flow</translation>
    </message>
    <message>
      <source>Мин. польз. расход, м3/ч</source>
      <translation>Min. user flow, m3/h</translation>
    </message>
    <message>
      <source>Макс. польз. расход, м3/ч</source>
      <translation>Max. user flow, m3/h</translation>
    </message>
    <message>
      <source>УВ1</source>
      <translation>UO1</translation>
    </message>
    <message>
      <source>УВ2</source>
      <translation>UO2</translation>
    </message>
    <message>
      <source>Тест УВ: Тестовый режим</source>
      <translation>UO test: Test mode</translation>
    </message>
    <message>
      <source>Тест УВ: F1, Гц</source>
      <translation>UO test: F1, Hz</translation>
    </message>
    <message>
      <source>Тест УВ: F2, Гц</source>
      <translation>UO test: F2, Hz</translation>
    </message>
    <message>
      <source>Токовый выход: Диапазон работы</source>
      <translation>Current output: Working range</translation>
    </message>
    <message>
      <source>Токовый выход: Связь</source>
      <translation>Current output: Link</translation>
    </message>
    <message>
      <source>Токовый выход: Константа сглаживания</source>
      <translation>Current output: Smoothing constant</translation>
    </message>
    <message>
      <source>Токовый выход: Верхний предел, л/мин</source>
      <translation>Current output: Upper limit, l/min</translation>
    </message>
    <message>
      <source>Токовый выход: Нижний предел, л/мин</source>
      <translation>Current output: Lower limit, l/min</translation>
    </message>
    <message>
      <source>Токовый выход: Верхний предел, кг/мин</source>
      <translation>Current output: Upper limit, kg/min</translation>
    </message>
    <message>
      <source>Токовый выход: Нижний предел, кг/мин</source>
      <translation>Current output: Lower limit, kg/min</translation>
    </message>
    <message>
      <source>Токовый выход: Теcтовый расход, л/мин</source>
      <translation>Current output: Test flow, l/min</translation>
    </message>
    <message>
      <source>Вход управл.: Активный уровень</source>
      <translation>Control input: Active level</translation>
    </message>
    <message>
      <source>Связь: Сетевой адрес</source>
      <translation>Link: Network address</translation>
    </message>
    <message>
      <source>Связь: Задержка RTS, мс</source>
      <translation>Link: RTS delay, ms</translation>
    </message>
    <message>
      <source>Связь: Скорость бод</source>
      <translation>Link: Baud rate</translation>
    </message>
    <message>
      <source>Связь: М/б задержка, мс</source>
      <translation>Link: Inter-frame delay, ms</translation>
    </message>
    <message>
      <source>Связь: Протокол</source>
      <translation>Link: Protocol</translation>
    </message>
    <message>
      <source>HART: Короткий адрес HART</source>
      <translation>HART: HART short address</translation>
    </message>
    <message>
      <source>HART: Формирование тока</source>
      <translation>HART: Current forming</translation>
    </message>
    <message>
      <source>HART: Время установления тока, сек</source>
      <translation>HART: Current settling time, s</translation>
    </message>
    <message>
      <source>HART: Фиксированный ток, мА</source>
      <translation>HART: Fixed current, mA</translation>
    </message>
    <message>
      <source>HART: Qнижн. (для 4 мА), м3/ч</source>
      <translation>HART: Qlow (for 4 mA), m3/h</translation>
    </message>
    <message>
      <source>HART: Qверх. (для 20 мА), м3/ч</source>
      <translation>HART: Qhigh (for 20 mA), m3/h</translation>
    </message>
    <message>
      <source>HART: Тестовый режим</source>
      <translation>HART: Test mode</translation>
    </message>
    <message>
      <source>HART: Тестовый расход, м3/ч</source>
      <translation>HART: Test flow, m3/h</translation>
    </message>
    <message>
      <source>Константа фильтра</source>
      <translation>Filter constant</translation>
    </message>
    <message>
      <source>Пустая труба, % Rэт.</source>
      <translation>Empty pipe, % Rref.</translation>
    </message>
    <message>
      <source>Проводимость вне диап., % Rэт.</source>
      <translation>Conductivity out of range, % Rref.</translation>
    </message>
    <message>
      <source>НС "Пустая труба"</source>
      <translation>Alarm "Empty pipe"</translation>
    </message>
    <message>
      <source>НС "Проводимость вне диапазона"</source>
      <translation>Alarm "Conductivity out of range"</translation>
    </message>
    <message>
      <source>Реакция на НС Пустая труба</source>
      <translation>Reaction to empty pipe alarm</translation>
    </message>
    <message>
      <source>Включение промера</source>
      <translation>Conductivity measurement on</translation>
    </message>
    <message>
      <source>Алгоритм компенсации</source>
      <translation>Compensation algorithm</translation>
    </message>
    <message>
      <source>Расчет массы</source>
      <translation>Mass calculation</translation>
    </message>
    <message>
      <source>Плотность вещества, кг/м3</source>
      <translation>Substance density, kg/m3</translation>
    </message>
    <message>
      <source>Пароль доступа (0..999)</source>
      <translation>Access password (0..999)</translation>
    </message>
    <message>
      <source>Пароль</source>
      <translation>Password</translation>
    </message>
    <message>
      <source>Единицы измерения расхода</source>
      <translation>Flow units</translation>
    </message>
    <message>
      <source>Единицы измерения объема</source>
      <translation>Volume units</translation>
    </message>
    <message>
      <source>Единицы измерения сопротивления</source>
      <translation>Resistance units</translation>
    </message>
    <message>
      <source>Контрастность индикатора</source>
      <translation>Indicator contrast</translation>
    </message>
    <message>
      <source>Диапазон контраста</source>
      <translation>Contrast range</translation>
    </message>
    <message>
      <source>Первая строка</source>
      <translation>First line</translation>
    </message>
    <message>
      <source>Вторая строка</source>
      <translation>Second line</translation>
    </message>
    <message>
      <source>Q = 100 %, л/мин</source>
      <translation>Q = 100 %, l/min</translation>
    </message>
    <message>
      <source>Блокировка</source>
      <translation>Lock</translation>
    </message>
    <message>
      <source>Выбранная доза</source>
      <translation>Selected dose</translation>
    </message>
    <message>
      <source>Доза №%1, м3</source>
      <translation>Dose No.%1, m3</translation>
    </message>
    <message>
      <source>Доза №%1, т</source>
      <translation>Dose No.%1, t</translation>
    </message>
    <message>
      <source>Серийный номер</source>
      <translation>Serial number</translation>
    </message>
    <message>
      <source>Диаметр, мм</source>
      <translation>Diameter, mm</translation>
    </message>
    <message>
      <source>Граница диапазона %1, %Qнаиб.</source>
      <translation>Range boundary %1, %Qmax.</translation>
    </message>
    <message>
      <source>Малый расход: K0+</source>
      <translation>Low flow: K0+</translation>
    </message>
    <message>
      <source>Малый расход: P0+</source>
      <translation>Low flow: P0+</translation>
    </message>
    <message>
      <source>Малый расход: K0-</source>
      <translation>Low flow: K0-</translation>
    </message>
    <message>
      <source>Малый расход: P0-</source>
      <translation>Low flow: P0-</translation>
    </message>
    <message>
      <source>Средний расход: K1+</source>
      <translation>Medium flow: K1+</translation>
    </message>
    <message>
      <source>Средний расход: P1+</source>
      <translation>Medium flow: P1+</translation>
    </message>
    <message>
      <source>Средний расход: K1-</source>
      <translation>Medium flow: K1-</translation>
    </message>
    <message>
      <source>Средний расход: P1-</source>
      <translation>Medium flow: P1-</translation>
    </message>
    <message>
      <source>Большой расход: K2+</source>
      <translation>High flow: K2+</translation>
    </message>
    <message>
      <source>Большой расход: P2+</source>
      <translation>High flow: P2+</translation>
    </message>
    <message>
      <source>Большой расход: K2-</source>
      <translation>High flow: K2-</translation>
    </message>
    <message>
      <source>Большой расход: P2-</source>
      <translation>High flow: P2-</translation>
    </message>
    <message>
      <source>Калибровка по опоре: Константа фильтра</source>
      <translation>Support calibration: Filter constant</translation>
    </message>
    <message>
      <source>Эталонная опора</source>
      <translation>Reference support</translation>
    </message>
    <message>
      <source>R1, Ом</source>
      <translation>R1, Ohm</translation>
    </message>
    <message>
      <source>R2, Ом</source>
      <translation>R2, Ohm</translation>
    </message>
    <message>
      <source>L1, мГн</source>
      <translation>L1, mH</translation>
    </message>
    <message>
      <source>L2, мГн</source>
      <translation>L2, mH</translation>
    </message>
    <message>
      <source>Кус</source>
      <translation>Kamp</translation>
    </message>
    <message>
      <source>Ток 0 мА</source>
      <translation>Current 0 mA</translation>
    </message>
    <message>
      <source>Ток 4 мА</source>
      <translation>Current 4 mA</translation>
    </message>
    <message>
      <source>Ток 5 мАм</source>
      <translation>Current 5 mA</translation>
    </message>
    <message>
      <source>Ток 20 мА</source>
      <translation>Current 20 mA</translation>
    </message>
    <message>
      <source>КСИ Ех (без обычного токового выхода)</source>
      <translation>KSI Ex (without the ordinary current output)</translation>
    </message>
    <message>
      <source>Идет дозирование</source>
      <translation>Dosing in progress</translation>
    </message>
    <message>
      <source>Прочитать всё</source>
      <translation>Read all</translation>
    </message>
    <message>
      <source>Настройки промера проводимости</source>
      <translation>Conductivity measurement settings</translation>
    </message>
    <message>
      <source>Запись</source>
      <translation>Write</translation>
    </message>
    <message>
      <source>Текущ. сопротивление, кОм</source>
      <translation>Current resistance, kOhm</translation>
    </message>
    <message>
      <source>Этал. сопротивление, кОм</source>
      <translation>Reference resistance, kOhm</translation>
    </message>
    <message>
      <source>Пороги установления НС:</source>
      <translation>Alarm thresholds:</translation>
    </message>
    <message>
      <source>
Запись
</source>
      <translation>
Write
</translation>
    </message>
    <message>
      <source>Время реакции, с</source>
      <translation>Reaction time, s</translation>
    </message>
    <message>
      <source>Не обнулять расход</source>
      <translation>Do not zero the flow</translation>
    </message>
    <message>
      <source>Обнулять расход</source>
      <translation>Zero the flow</translation>
    </message>
    <message>
      <source>Компенсация поляризационной помехи</source>
      <translation>Polarization noise compensation</translation>
    </message>
    <message>
      <source>Вычисление массы и массового расхода</source>
      <translation>Mass and mass flow calculation</translation>
    </message>
    <message>
      <source>Доступ к настройкам</source>
      <translation>Access to settings</translation>
    </message>
    <message>
      <source>Показать</source>
      <translation>Show</translation>
    </message>
    <message>
      <source>Показать пароль</source>
      <translation>Show password</translation>
    </message>
    <message>
      <source>Не спрашивать</source>
      <translation>Do not ask</translation>
    </message>
    <message>
      <source>Спрашивать</source>
      <translation>Ask</translation>
    </message>
    <message>
      <source>Калибровочные коэффициенты</source>
      <translation>Calibration coefficients</translation>
    </message>
    <message>
      <source>Границы диапазонов, %Qнаиб.</source>
      <translation>Range boundaries, %Qmax.</translation>
    </message>
    <message>
      <source>Ввод</source>
      <translation>Enter</translation>
    </message>
    <message>
      <source>Малый расход</source>
      <translation>Low flow</translation>
    </message>
    <message>
      <source>Средний расход</source>
      <translation>Medium flow</translation>
    </message>
    <message>
      <source>Большой расход</source>
      <translation>High flow</translation>
    </message>
    <message>
      <source>Калибровка токового выхода</source>
      <translation>Current output calibration</translation>
    </message>
    <message>
      <source>Измеренные токи</source>
      <translation>Measured currents</translation>
    </message>
    <message>
      <source>Связь</source>
      <translation>Link</translation>
    </message>
    <message>
      <source>Нет</source>
      <translation>None</translation>
    </message>
    <message>
      <source>Расход</source>
      <translation>Flow</translation>
    </message>
    <message>
      <source>Тест</source>
      <translation>Test</translation>
    </message>
    <message>
      <source>Тестовый расход:</source>
      <translation>Test flow:</translation>
    </message>
    <message>
      <source>(л/мин)</source>
      <translation>(l/min)</translation>
    </message>
    <message>
      <source>Установка интегральных данных</source>
      <translation>Setting the totals</translation>
    </message>
    <message>
      <source>Накопленные объемы:</source>
      <translation>Accumulated volumes:</translation>
    </message>
    <message>
      <source>Суммарный объем, м3</source>
      <translation>Total volume, m3</translation>
    </message>
    <message>
      <source>Прямой объем, м3</source>
      <translation>Forward volume, m3</translation>
    </message>
    <message>
      <source>Обратный объем, м3</source>
      <translation>Reverse volume, m3</translation>
    </message>
    <message>
      <source>Обнулить объемы ?</source>
      <translation>Reset volumes?</translation>
    </message>
    <message>
      <source>Инициализация вторичного вычислителя</source>
      <translation>Secondary converter initialization</translation>
    </message>
    <message>
      <source>Эталонные параметры</source>
      <translation>Reference parameters</translation>
    </message>
    <message>
      <source>Прочитать</source>
      <translation>Read</translation>
    </message>
    <message>
      <source>Записать</source>
      <translation>Write</translation>
    </message>
    <message>
      <source>Доза №%1 (%2)</source>
      <translation>Dose No.%1 (%2)</translation>
    </message>
    <message>
      <source>Настройки дозатора</source>
      <translation>Doser settings</translation>
    </message>
    <message>
      <source>Текущее состояние</source>
      <translation>Current state</translation>
    </message>
    <message>
      <source>Заданная доза:</source>
      <translation>Set dose:</translation>
    </message>
    <message>
      <source>Набранная доза:</source>
      <translation>Dispensed dose:</translation>
    </message>
    <message>
      <source>м3</source>
      <translation>m3</translation>
    </message>
    <message>
      <source>т</source>
      <translation>t</translation>
    </message>
    <message>
      <source>Время накопления:</source>
      <translation>Accumulation time:</translation>
    </message>
    <message>
      <source>с</source>
      <translation>s</translation>
    </message>
    <message>
      <source>Состояние дозирования:</source>
      <translation>Dosing state:</translation>
    </message>
    <message>
      <source>Старт чтения</source>
      <translation>Start reading</translation>
    </message>
    <message>
      <source>Стоп чтения</source>
      <translation>Stop reading</translation>
    </message>
    <message>
      <source>Список доз</source>
      <translation>Dose list</translation>
    </message>
    <message>
      <source>Доза №%1, %2</source>
      <translation>Dose No.%1, %2</translation>
    </message>
    <message>
      <source>Калибровка дозатора</source>
      <translation>Doser calibration</translation>
    </message>
    <message>
      <source>Запись выбранной дозы</source>
      <translation>Write the selected dose</translation>
    </message>
    <message>
      <source>Запись доз 1–8</source>
      <translation>Write doses 1–8</translation>
    </message>
    <message>
      <source>Запись доз 9–16</source>
      <translation>Write doses 9–16</translation>
    </message>
    <message>
      <source>Запись калибровки дозатора</source>
      <translation>Write doser calibration</translation>
    </message>
    <message>
      <source>Запись фактического объема</source>
      <translation>Write the actual volume</translation>
    </message>
    <message>
      <source>(доступна только ручная блокировка)</source>
      <translation>(only manual locking available)</translation>
    </message>
    <message>
      <source>время наработки</source>
      <translation>operating time</translation>
    </message>
    <message>
      <source>% расход</source>
      <translation>% flow</translation>
    </message>
    <message>
      <source>ошибка</source>
      <translation>error</translation>
    </message>
    <message>
      <source>R измеренное</source>
      <translation>R measured</translation>
    </message>
    <message>
      <source>V набр. дозы</source>
      <translation>V dispensed dose</translation>
    </message>
    <message>
      <source>M набр. дозы</source>
      <translation>M dispensed dose</translation>
    </message>
    <message>
      <source>Qср. польз.</source>
      <translation>Q user avg.</translation>
    </message>
    <message>
      <source>Записать всё</source>
      <translation>Write all</translation>
    </message>
    <message>
      <source>Настройка индикации</source>
      <translation>Display settings</translation>
    </message>
    <message>
      <source>л/мин (кг/мин)</source>
      <translation>l/min (kg/min)</translation>
    </message>
    <message>
      <source>м3/ч (т/ч)</source>
      <translation>m3/h (t/h)</translation>
    </message>
    <message>
      <source>м3 (тонны)</source>
      <translation>m3 (tonnes)</translation>
    </message>
    <message>
      <source>л (кг)</source>
      <translation>l (kg)</translation>
    </message>
    <message>
      <source>дл (дк)</source>
      <translation>dl (dk)</translation>
    </message>
    <message>
      <source>КОм</source>
      <translation>kOhm</translation>
    </message>
    <message>
      <source>Ом</source>
      <translation>Ohm</translation>
    </message>
    <message>
      <source>Низкий</source>
      <translation>Low</translation>
    </message>
    <message>
      <source>Высокий</source>
      <translation>High</translation>
    </message>
    <message>
      <source>Расход 100 %</source>
      <translation>Flow 100 %</translation>
    </message>
    <message>
      <source>Для расчета %-го расхода</source>
      <translation>For the % flow calculation</translation>
    </message>
    <message>
      <source>Автоматическая блокировка клавиатуры</source>
      <translation>Automatic keyboard lock</translation>
    </message>
    <message>
      <source>Запрещена</source>
      <translation>Forbidden</translation>
    </message>
    <message>
      <source>Разрешена</source>
      <translation>Allowed</translation>
    </message>
    <message>
      <source>Диаметр</source>
      <translation>Diameter</translation>
    </message>
    <message>
      <source>КСИ Ех</source>
      <translation>KSI Ex</translation>
    </message>
    <message>
      <source>Текущее сопротивление</source>
      <translation>Current resistance</translation>
    </message>
    <message>
      <source>%1: не подтверждено: %2</source>
      <translation>%1: not confirmed: %2</translation>
    </message>
    <message>
      <source>Связь потеряна</source>
      <translation>Link lost</translation>
    </message>
    <message>
      <source>Нет связи</source>
      <translation>No link</translation>
    </message>
    <message>
      <source>Инициализация проведена</source>
      <translation>Initialization done</translation>
    </message>
    <message>
      <source>Инициализация не подтверждена</source>
      <translation>Initialization not confirmed</translation>
    </message>
    <message>
      <source>Инициализация не проведена</source>
      <translation>Initialization not done</translation>
    </message>
    <message>
      <source>Записано: %1 из %2</source>
      <translation>Written: %1 of %2</translation>
    </message>
    <message>
      <source>; не записано: %1</source>
      <translation>; not written: %1</translation>
    </message>
    <message>
      <source>; не подтверждено: %1</source>
      <translation>; not confirmed: %1</translation>
    </message>
    <message>
      <source>; не выполнялось: %1</source>
      <translation>; not done: %1</translation>
    </message>
    <message>
      <source>Состояние прибора не прочитано, команда инициализации не отправлена</source>
      <translation>The meter's state was not read, the initialization command was not sent</translation>
    </message>
    <message>
      <source>Инициализация отменена</source>
      <translation>Initialization cancelled</translation>
    </message>
    <message>
      <source>и ещё не записано: %1</source>
      <translation>and not yet written: %1</translation>
    </message>
    <message>
      <source>Не прочитано: %1</source>
      <translation>Not read: %1</translation>
    </message>
    <message>
      <source>Чтение текущих значений</source>
      <translation>Reading the current values</translation>
    </message>
    <message>
      <source>Результат инициализации</source>
      <translation>Initialization result</translation>
    </message>
    <message>
      <source>Текущее сопротивление, кОм</source>
      <translation>Current resistance, kOhm</translation>
    </message>
    <message>
      <source>Эталонная опора в допуске</source>
      <translation>Reference support within tolerance</translation>
    </message>
    <message>
      <source>Текущее сопротивление в допуске</source>
      <translation>Current resistance within tolerance</translation>
    </message>
    <message>
      <source>KP УВ1</source>
      <translation>KP UO1</translation>
    </message>
    <message>
      <source>KP УВ2</source>
      <translation>KP UO2</translation>
    </message>
    <message>
      <source>Команда инициализации</source>
      <translation>Initialization command</translation>
    </message>
    <message>
      <source>Настройки отсутствуют</source>
      <translation>No settings</translation>
    </message>
    <message>
      <source>выкл.</source>
      <translation>off.</translation>
    </message>
    <message>
      <source>вкл.</source>
      <translation>on.</translation>
    </message>
    <message>
      <source>Без ошибок</source>
      <translation>No errors</translation>
    </message>
    <message>
      <source>Настройки периферии</source>
      <translation>Peripheral settings</translation>
    </message>
    <message>
      <source>Настройки измерения расхода</source>
      <translation>Flow measurement settings</translation>
    </message>
    <message>
      <source>Настройки быстродействия:</source>
      <translation>Response settings:</translation>
    </message>
    <message>
      <source>3 + доп.</source>
      <translation>3 + add.</translation>
    </message>
    <message>
      <source>5 + доп.</source>
      <translation>5 + add.</translation>
    </message>
    <message>
      <source>6 + доп.</source>
      <translation>6 + add.</translation>
    </message>
    <message>
      <source>

Запись

</source>
      <translation>

Write

</translation>
    </message>
    <message>
      <source>%1 мин</source>
      <translation>%1 min</translation>
    </message>
    <message>
      <source>Отсечки по расходу
(в %Qнаиб.):</source>
      <translation>Flow cut-offs
(in %Qmax.):</translation>
    </message>
    <message>
      <source>Пользовательский 
диапазон расхода:</source>
      <translation>User 
flow range:</translation>
    </message>
    <message>
      <source>%Qнаиб</source>
      <translation>%Qmax</translation>
    </message>
    <message>
      <source>м3/ч</source>
      <translation>m3/h</translation>
    </message>
    <message>
      <source>Тест УВ</source>
      <translation>UO test</translation>
    </message>
    <message>
      <source>Токовый выход</source>
      <translation>Current output</translation>
    </message>
    <message>
      <source>Вход управл.</source>
      <translation>Control input</translation>
    </message>
    <message>
      <source>Активный уровень на входе управления - старт/стоп дозатора</source>
      <translation>Active level at the control input - doser start/stop</translation>
    </message>
    <message>
      <source>Активный уровень</source>
      <translation>Active level</translation>
    </message>
    <message>
      <source>Сетевой адрес</source>
      <translation>Network address</translation>
    </message>
    <message>
      <source>Задержка RTS, мс</source>
      <translation>RTS delay, ms</translation>
    </message>
    <message>
      <source>Скорость бод</source>
      <translation>Baud rate</translation>
    </message>
    <message>
      <source>М/б задержка, мс</source>
      <translation>Inter-frame delay, ms</translation>
    </message>
    <message>
      <source>Протокол</source>
      <translation>Protocol</translation>
    </message>
    <message>
      <source>Сброс настроек связи по умолчанию</source>
      <translation>Reset the link settings to defaults</translation>
    </message>
    <message>
      <source>Короткий адрес HART</source>
      <translation>HART short address</translation>
    </message>
    <message>
      <source>Формирование тока</source>
      <translation>Current forming</translation>
    </message>
    <message>
      <source>Время установления тока, сек</source>
      <translation>Current settling time, s</translation>
    </message>
    <message>
      <source>Фиксированный ток, мА</source>
      <translation>Fixed current, mA</translation>
    </message>
    <message>
      <source>Qнижн. (для 4 мА), м3/ч</source>
      <translation>Qlow (for 4 mA), m3/h</translation>
    </message>
    <message>
      <source>Qверх. (для 20 мА), м3/ч</source>
      <translation>Qhigh (for 20 mA), m3/h</translation>
    </message>
    <message>
      <source>


Запись


</source>
      <translation>


Write


</translation>
    </message>
    <message>
      <source>Тестовый режим</source>
      <translation>Test mode</translation>
    </message>
    <message>
      <source>Тестовый расход, м3/ч</source>
      <translation>Test flow, m3/h</translation>
    </message>
    <message>
      <source>Сброс отправлен, прибор подтвердил</source>
      <translation>Reset sent, the meter confirmed</translation>
    </message>
    <message>
      <source>Сброс отправлен, прибор не подтвердил</source>
      <translation>Reset sent, the meter did not confirm</translation>
    </message>
    <message>
      <source>Сброс не отправлен: нет связи</source>
      <translation>Reset not sent: no link</translation>
    </message>
    <message>
      <source>Отключен</source>
      <translation>Disabled</translation>
    </message>
    <message>
      <source>Логический</source>
      <translation>Logical</translation>
    </message>
    <message>
      <source>Импульсный</source>
      <translation>Pulse</translation>
    </message>
    <message>
      <source>Частотный</source>
      <translation>Frequency</translation>
    </message>
    <message>
      <source>Обратное направление потока</source>
      <translation>Reverse flow direction</translation>
    </message>
    <message>
      <source>Любая ошибка</source>
      <translation>Any error</translation>
    </message>
    <message>
      <source>Реле дозатора</source>
      <translation>Doser relay</translation>
    </message>
    <message>
      <source>Флаг наличия питания (высокий)</source>
      <translation>Power present flag (high)</translation>
    </message>
    <message>
      <source>Расход вне польз. диапазона</source>
      <translation>Flow out of user range</translation>
    </message>
    <message>
      <source>Q &lt; Qмин. польз.</source>
      <translation>Q &lt; user Qmin.</translation>
    </message>
    <message>
      <source>Q &gt; Qмакс. польз.</source>
      <translation>Q &gt; user Qmax.</translation>
    </message>
    <message>
      <source>Объем (масса) по модулю</source>
      <translation>Absolute volume (mass)</translation>
    </message>
    <message>
      <source>Положительный объем (масса)</source>
      <translation>Positive volume (mass)</translation>
    </message>
    <message>
      <source>Отрицательный объем (масса)</source>
      <translation>Negative volume (mass)</translation>
    </message>
    <message>
      <source>Имп. окончания дозирования</source>
      <translation>Dosing end pulse</translation>
    </message>
    <message>
      <source>Расход по модулю</source>
      <translation>Absolute flow</translation>
    </message>
    <message>
      <source>Положительный расход</source>
      <translation>Positive flow</translation>
    </message>
    <message>
      <source>Отрицательный расход</source>
      <translation>Negative flow</translation>
    </message>
    <message>
      <source>Знач.&gt;ВГ</source>
      <translation>Value&gt;UL</translation>
    </message>
    <message>
      <source>Знач.&lt;НГ</source>
      <translation>Value&lt;LL</translation>
    </message>
    <message>
      <source>Тип выхода</source>
      <translation>Output type</translation>
    </message>
    <message>
      <source>Тест универсальных выходов в частотном режиме:</source>
      <translation>Universal outputs test in frequency mode:</translation>
    </message>
    <message>
      <source>F1, Гц</source>
      <translation>F1, Hz</translation>
    </message>
    <message>
      <source>F2, Гц</source>
      <translation>F2, Hz</translation>
    </message>
    <message>
      <source>Диапазон работы</source>
      <translation>Working range</translation>
    </message>
    <message>
      <source>Константа сглаживания</source>
      <translation>Smoothing constant</translation>
    </message>
    <message>
      <source>Верхний предел, л/мин</source>
      <translation>Upper limit, l/min</translation>
    </message>
    <message>
      <source>Нижний предел, л/мин</source>
      <translation>Lower limit, l/min</translation>
    </message>
    <message>
      <source>Верхний предел, кг/мин</source>
      <translation>Upper limit, kg/min</translation>
    </message>
    <message>
      <source>Нижний предел, кг/мин</source>
      <translation>Lower limit, kg/min</translation>
    </message>
    <message>
      <source>Теcтовый расход, л/мин</source>
      <translation>Test flow, l/min</translation>
    </message>
    <message>
      <source>Во время чтения возникли ошибки. Периодическое чтение остановлено.</source>
      <translation>Errors occurred while reading. Periodic reading stopped.</translation>
    </message>
    <message>
      <source>Текущие значения</source>
      <translation>Current values</translation>
    </message>
    <message>
      <source>Расход:</source>
      <translation>Flow:</translation>
    </message>
    <message>
      <source>Интегральные данные:</source>
      <translation>Totals:</translation>
    </message>
    <message>
      <source>Дозирование:</source>
      <translation>Dosing:</translation>
    </message>
    <message>
      <source>Состояние выходов:</source>
      <translation>Output states:</translation>
    </message>
    <message>
      <source>Состояние расходомера</source>
      <translation>Flow meter state</translation>
    </message>
    <message>
      <source>Ошибки:</source>
      <translation>Errors:</translation>
    </message>
    <message>
      <source>Параметры состояния:</source>
      <translation>State parameters:</translation>
    </message>
    <message>
      <source>Ошибка</source>
      <translation>Error</translation>
    </message>
    <message>
      <source>Состояние соединения</source>
      <translation>Connection state</translation>
    </message>
    <message>
      <source>Связь со шлюзом потеряна
Соединение закрыто</source>
      <translation>Link with the gateway lost
Connection closed</translation>
    </message>
    <message>
      <source>Порт недоступен
Соединение закрыто</source>
      <translation>Port unavailable
Connection closed</translation>
    </message>
    <message>
      <source>Версия ПО: </source>
      <translation>Firmware version: </translation>
    </message>
    <message>
      <source>Соединение</source>
      <translation>Connect</translation>
    </message>
    <message>
      <source>Параметры соединения</source>
      <translation>Connection parameters</translation>
    </message>
    <message>
      <source>COM-порт</source>
      <translation>COM port</translation>
    </message>
    <message>
      <source>Сетевой шлюз (Modbus TCP)</source>
      <translation>Network gateway (Modbus TCP)</translation>
    </message>
    <message>
      <source>Преобразователь RS-485/Ethernet (RTU поверх TCP)</source>
      <translation>RS-485/Ethernet converter (RTU over TCP)</translation>
    </message>
    <message>
      <source>Скорость обмена линии задана в преобразователе</source>
      <translation>The line's baud rate is set in the converter</translation>
    </message>
    <message>
      <source>Адрес прибора</source>
      <translation>Meter address</translation>
    </message>
    <message>
      <source>Линия связи</source>
      <translation>Line</translation>
    </message>
    <message>
      <source>Скорость обмена, бит/с</source>
      <translation>Baud rate, bit/s</translation>
    </message>
    <message>
      <source>Байтовый таймаут, с</source>
      <translation>Byte timeout, s</translation>
    </message>
    <message>
      <source>Адрес шлюза (имя или IP)</source>
      <translation>Gateway address (name or IP)</translation>
    </message>
    <message>
      <source>TCP-порт шлюза</source>
      <translation>Gateway TCP port</translation>
    </message>
    <message>
      <source>Адрес преобразователя (имя или IP)</source>
      <translation>Converter address (name or IP)</translation>
    </message>
    <message>
      <source>TCP-порт преобразователя</source>
      <translation>Converter TCP port</translation>
    </message>
    <message>
      <source>Ожидание ответа, с</source>
      <translation>Answer timeout, s</translation>
    </message>
    <message>
      <source>Количество повторов</source>
      <translation>Number of retries</translation>
    </message>
    <message>
      <source>О проекте</source>
      <translation>About the project</translation>
    </message>
    <message>
      <source>Данный проект предназначен для работы с:</source>
      <translation>This project is intended to work with:</translation>
    </message>
    <message>
      <source>расходомер КАЛМИР КСИ</source>
      <translation>KALMIR KSI flow meter</translation>
    </message>
    <message>
      <source>Открыт файл для правки:
закройте его</source>
      <translation>A file is open for editing:
close it</translation>
    </message>
    <message>
      <source>открыт файл для правки, сначала закройте файл</source>
      <translation>a file is open for editing, close the file first</translation>
    </message>
    <message>
      <source>Неверно введен
номер устройства</source>
      <translation>Wrong
device number</translation>
    </message>
    <message>
      <source>Неверно введено
время ожидания ответа</source>
      <translation>Wrong
answer timeout</translation>
    </message>
    <message>
      <source>Неверно введено
количество повторов</source>
      <translation>Wrong
number of retries</translation>
    </message>
    <message>
      <source>Межбайтовый таймаут
 введен неверно</source>
      <translation>Inter-byte timeout
 is wrong</translation>
    </message>
    <message>
      <source>Шлюз не задан
</source>
      <translation>No gateway given
</translation>
    </message>
    <message>
      <source>Устройство не выбрано
</source>
      <translation>No device selected
</translation>
    </message>
    <message>
      <source>Неверно введен
TCP-порт шлюза</source>
      <translation>Wrong
gateway TCP port</translation>
    </message>
    <message>
      <source>Линия прослушивается:
соединение не открыто</source>
      <translation>The line is being listened to:
connection not opened</translation>
    </message>
    <message>
      <source>Нет доступа к порту
</source>
      <translation>No access to the port
</translation>
    </message>
    <message>
      <source>Неверный номер порта
</source>
      <translation>Wrong port number
</translation>
    </message>
    <message>
      <source>Соединение
не установлено</source>
      <translation>Connection
not established</translation>
    </message>
    <message>
      <source>Соединение
НЕ установлено</source>
      <translation>Connection
NOT established</translation>
    </message>
    <message>
      <source>Соединение
установлено</source>
      <translation>Connection
established</translation>
    </message>
    <message>
      <source>Связь со шлюзом потеряна
</source>
      <translation>Link with the gateway lost
</translation>
    </message>
    <message>
      <source>Прибор за шлюзом
не отвечает</source>
      <translation>The meter behind the gateway
does not answer</translation>
    </message>
    <message>
      <source>Закрыть</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>Соединение
закрыто</source>
      <translation>Connection
closed</translation>
    </message>
    <message>
      <source>Прочитать параметры</source>
      <translation>Read parameters</translation>
    </message>
    <message>
      <source>Настройка связи прибора</source>
      <translation>Meter link settings</translation>
    </message>
    <message>
      <source>Адрес</source>
      <translation>Address</translation>
    </message>
    <message>
      <source>Скорость, бод</source>
      <translation>Baud rate</translation>
    </message>
    <message>
      <source>Межбайтовая пауза</source>
      <translation>Inter-byte pause</translation>
    </message>
    <message>
      <source>Задержка ответа</source>
      <translation>Answer delay</translation>
    </message>
    <message>
      <source>Ошибка записи данных</source>
      <translation>Data write error</translation>
    </message>
    <message>
      <source>Сбой при чтении данных</source>
      <translation>Data read failure</translation>
    </message>
    <message>
      <source>Подтверждение</source>
      <translation>Confirmation</translation>
    </message>
    <message>
      <source>Адреса 248–255 зарезервированы стандартом Modbus: многие ведущие устройства не смогут связаться с прибором по адресу %1.
Записать адрес %1?</source>
      <translation>Addresses 248–255 are reserved by the Modbus standard: many masters will not be able to reach the meter at address %1.
Write address %1?</translation>
    </message>
    <message>
      <source>Внимание</source>
      <translation>Attention</translation>
    </message>
    <message>
      <source>открыт файл для правки, опрос возможен только с прибором</source>
      <translation>a file is open for editing, polling works only with a meter</translation>
    </message>
    <message>
      <source>открыт файл для правки, сброс настроек связи — только на приборе</source>
      <translation>a file is open for editing, the link settings reset works only on a meter</translation>
    </message>
    <message>
      <source>открыт файл для правки, команды прибору не отправляются</source>
      <translation>a file is open for editing, no commands are sent to the meter</translation>
    </message>
    <message>
      <source>Не число</source>
      <translation>Not a number</translation>
    </message>
    <message>
      <source>Нет в файле</source>
      <translation>Not in the file</translation>
    </message>
    <message>
      <source>Вне диапазона: от %1 до %2</source>
      <translation>Out of range: from %1 to %2</translation>
    </message>
    <message>
      <source>Прибор отказал, исключение %1</source>
      <translation>Meter refused, exception %1</translation>
    </message>
    <message>
      <source>красный</source>
      <translation>red</translation>
    </message>
    <message>
      <source>зелёный</source>
      <translation>green</translation>
    </message>
    <message>
      <source>серый</source>
      <translation>grey</translation>
    </message>
    <message>
      <source>значение не подходит</source>
      <translation>value does not fit</translation>
    </message>
    <message>
      <source>прибор не подтвердил запись</source>
      <translation>meter did not confirm the write</translation>
    </message>
    <message>
      <source>КАЛМИР</source>
      <translation>KALMIR</translation>
    </message>
    <message>
      <source>Время</source>
      <translation>Time</translation>
    </message>
    <message>
      <source>Поток</source>
      <translation>Thread</translation>
    </message>
    <message>
      <source>Функция</source>
      <translation>Function</translation>
    </message>
    <message>
      <source>Регистр</source>
      <translation>Register</translation>
    </message>
    <message>
      <source>Кол-во</source>
      <translation>Count</translation>
    </message>
    <message>
      <source>Значения</source>
      <translation>Values</translation>
    </message>
    <message>
      <source>Результат</source>
      <translation>Result</translation>
    </message>
    <message>
      <source>Время ответа, мс</source>
      <translation>Answer time, ms</translation>
    </message>
    <message>
      <source>Монитор обмена</source>
      <translation>Exchange monitor</translation>
    </message>
    <message>
      <source>Запросов</source>
      <translation>Requests</translation>
    </message>
    <message>
      <source>Ответов</source>
      <translation>Answers</translation>
    </message>
    <message>
      <source>Таймаутов</source>
      <translation>Timeouts</translation>
    </message>
    <message>
      <source>Ошибок CRC</source>
      <translation>CRC errors</translation>
    </message>
    <message>
      <source>Исключений</source>
      <translation>Exceptions</translation>
    </message>
    <message>
      <source>Блоков</source>
      <translation>Blocks</translation>
    </message>
    <message>
      <source>Вместо блоков</source>
      <translation>Instead of blocks</translation>
    </message>
    <message>
      <source>Среднее время ответа, мс</source>
      <translation>Average answer time, ms</translation>
    </message>
    <message>
      <source>Наибольшее время ответа, мс</source>
      <translation>Longest answer time, ms</translation>
    </message>
    <message>
      <source>Доля сбоев за минуту, %</source>
      <translation>Failure share per minute, %</translation>
    </message>
    <message>
      <source>Пауза</source>
      <translation>Pause</translation>
    </message>
    <message>
      <source>Очистить</source>
      <translation>Clear</translation>
    </message>
    <message>
      <source>Сохранить…</source>
      <translation>Save…</translation>
    </message>
    <message>
      <source>Обмен</source>
      <translation>Exchange</translation>
    </message>
    <message>
      <source>Продолжить</source>
      <translation>Continue</translation>
    </message>
    <message>
      <source>Сохранить журнал обмена</source>
      <translation>Save the exchange log</translation>
    </message>
    <message>
      <source>запись настройки не является объектом</source>
      <translation>setting record is not an object</translation>
    </message>
    <message>
      <source>у настройки нет поля reference</source>
      <translation>setting has no reference field</translation>
    </message>
    <message>
      <source>настройка %1: </source>
      <translation>setting %1: </translation>
    </message>
    <message>
      <source>такой настройки у прибора нет</source>
      <translation>the meter has no such setting</translation>
    </message>
    <message>
      <source>нет поля label</source>
      <translation>no label field</translation>
    </message>
    <message>
      <source>отмечена как непрочитанная, но содержит значение</source>
      <translation>marked as not read, but holds a value</translation>
    </message>
    <message>
      <source>нет слов регистров или их число неверно</source>
      <translation>no register words or a wrong number of them</translation>
    </message>
    <message>
      <source>недопустимое значение регистра</source>
      <translation>invalid register value</translation>
    </message>
    <message>
      <source>нет поля value</source>
      <translation>no value field</translation>
    </message>
    <message>
      <source>значение не совпадает со словами регистров</source>
      <translation>value does not match the register words</translation>
    </message>
    <message>
      <source>файл повреждён или обрезан (%1, позиция %2)</source>
      <translation>file damaged or cut short (%1, position %2)</translation>
    </message>
    <message>
      <source>это не файл настроек прибора</source>
      <translation>this is not a meter settings file</translation>
    </message>
    <message>
      <source>нет поля %1</source>
      <translation>no %1 field</translation>
    </message>
    <message>
      <source>нет поля serial_number</source>
      <translation>no serial_number field</translation>
    </message>
    <message>
      <source>нет настроек (поле settings)</source>
      <translation>no settings (settings field)</translation>
    </message>
    <message>
      <source>настройка %1 записана дважды</source>
      <translation>setting %1 written twice</translation>
    </message>
    <message>
      <source>восстановление отменено</source>
      <translation>restore cancelled</translation>
    </message>
    <message>
      <source>записано, прочитано обратно: %1 — не совпадает</source>
      <translation>written, read back: %1 — does not match</translation>
    </message>
    <message>
      <source>записано, прочитать обратно не удалось</source>
      <translation>written, reading back failed</translation>
    </message>
    <message>
      <source>записано, прочитать обратно не удалось: %1</source>
      <translation>written, reading back failed: %1</translation>
    </message>
    <message>
      <source>не выполнялось: восстановление остановлено</source>
      <translation>not done: restore stopped</translation>
    </message>
    <message>
      <source>Записано и подтверждено: %1 из %2</source>
      <translation>Written and confirmed: %1 of %2</translation>
    </message>
    <message>
      <source>записано, прочитано другое значение</source>
      <translation>written, another value read</translation>
    </message>
    <message>
      <source>записано, не прочитано обратно</source>
      <translation>written, not read back</translation>
    </message>
    <message>
      <source>не записано</source>
      <translation>not written</translation>
    </message>
    <message>
      <source>не подтверждено</source>
      <translation>not confirmed</translation>
    </message>
    <message>
      <source>не выполнялось</source>
      <translation>not done</translation>
    </message>
    <message>
      <source>. Связь потеряна.</source>
      <translation>. Link lost.</translation>
    </message>
    <message>
      <source>. Нет связи.</source>
      <translation>. No link.</translation>
    </message>
    <message>
      <source>. Восстановление отменено.</source>
      <translation>. Restore cancelled.</translation>
    </message>
    <message>
      <source>Настройки прибора (*.json)</source>
      <translation>Meter settings (*.json)</translation>
    </message>
    <message>
      <source>Настройки прибора</source>
      <translation>Meter settings</translation>
    </message>
    <message>
      <source>Сохранить в файл</source>
      <translation>Save to file</translation>
    </message>
    <message>
      <source>Сохранить все приборы</source>
      <translation>Save all meters</translation>
    </message>
    <message>
      <source>Сравнить файл с прибором</source>
      <translation>Compare file with meter</translation>
    </message>
    <message>
      <source>Сравнить два файла</source>
      <translation>Compare two files</translation>
    </message>
    <message>
      <source>Восстановить отмеченные</source>
      <translation>Restore checked</translation>
    </message>
    <message>
      <source>Различающиеся настройки</source>
      <translation>Differing settings</translation>
    </message>
    <message>
      <source>В приборе</source>
      <translation>In the meter</translation>
    </message>
    <message>
      <source>Чтение настроек прибора</source>
      <translation>Reading the meter's settings</translation>
    </message>
    <message>
      <source>Отмена</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Чтение настроек прервано</source>
      <translation>Reading the settings interrupted</translation>
    </message>
    <message>
      <source>Прибор не отвечает: ни одна настройка не прочитана</source>
      <translation>The meter does not answer: no setting read</translation>
    </message>
    <message>
      <source>Файл %1 не открывается: %2</source>
      <translation>File %1 does not open: %2</translation>
    </message>
    <message>
      <source>Файл %1 не принят, в прибор ничего не записано: %2</source>
      <translation>File %1 not accepted, nothing written to the meter: %2</translation>
    </message>
    <message>
      <source>Сохранить настройки</source>
      <translation>Save settings</translation>
    </message>
    <message>
      <source>Сохранение настроек</source>
      <translation>Saving settings</translation>
    </message>
    <message>
      <source>Не прочитано %1 из %2. Сохранить всё равно?</source>
      <translation>Not read %1 of %2. Save anyway?</translation>
    </message>
    <message>
      <source>Сохранение отменено, файл не записан</source>
      <translation>Saving cancelled, file not written</translation>
    </message>
    <message>
      <source>Файл %1 не записан: %2</source>
      <translation>File %1 not written: %2</translation>
    </message>
    <message>
      <source>Сохранено настроек: %1</source>
      <translation>Settings saved: %1</translation>
    </message>
    <message>
      <source>Сохранено настроек: %1, из них не прочитано: %2</source>
      <translation>Settings saved: %1, of them not read: %2</translation>
    </message>
    <message>
      <source>Первый файл</source>
      <translation>First file</translation>
    </message>
    <message>
      <source>Второй файл</source>
      <translation>Second file</translation>
    </message>
    <message>
      <source>Настройки прибора совпадают с файлом</source>
      <translation>The meter's settings match the file</translation>
    </message>
    <message>
      <source>Различаются настроек: %1</source>
      <translation>Settings differing: %1</translation>
    </message>
    <message>
      <source>Во втором файле</source>
      <translation>In the second file</translation>
    </message>
    <message>
      <source>Файлы совпадают</source>
      <translation>The files match</translation>
    </message>
    <message>
      <source>Страница</source>
      <translation>Page</translation>
    </message>
    <message>
      <source>В файле</source>
      <translation>In the file</translation>
    </message>
    <message>
      <source>Не отмечено ни одной настройки</source>
      <translation>No setting checked</translation>
    </message>
    <message>
      <source> (последней: связь прервётся)</source>
      <translation> (the last: the link will break)</translation>
    </message>
    <message>
      <source>Восстановление настроек</source>
      <translation>Restoring settings</translation>
    </message>
    <message>
      <source>Записать в прибор настройки (%1):

%2</source>
      <translation>Write settings to the meter (%1):

%2</translation>
    </message>
    <message>
      <source>Восстановление отменено</source>
      <translation>Restore cancelled</translation>
    </message>
    <message>
      <source>Настройки прибора: восстановление</source>
      <translation>Meter settings: restore</translation>
    </message>
    <message>
      <source>Серийный номер прибора не прочитан: восстановление не выполнялось</source>
      <translation>The meter's serial number was not read: nothing restored</translation>
    </message>
    <message>
      <source>Подключён другой прибор (серийный номер %1), чем при сравнении (%2): восстановление не выполнялось, сравните заново</source>
      <translation>Another meter is connected (serial number %1) than at the comparison (%2): nothing restored, compare again</translation>
    </message>
    <message>
      <source>Другой прибор</source>
      <translation>Another meter</translation>
    </message>
    <message>
      <source>Файл сохранён с прибора с серийным номером %1, а подключён прибор с серийным номером %2.
Восстановить настройки из этого файла?</source>
      <translation>The file was saved from the meter with serial number %1, the meter connected has serial number %2.
Restore the settings from this file?</translation>
    </message>
    <message>
      <source>Выбран другой прибор: сравнение с прибором сброшено</source>
      <translation>Another meter selected: the comparison with the meter is reset</translation>
    </message>
    <message>
      <source>Папка для настроек всех приборов</source>
      <translation>Folder for the settings of all meters</translation>
    </message>
    <message>
      <source>В списке «Прибор» нет ни одного прибора</source>
      <translation>The "Meter" list holds no meter</translation>
    </message>
    <message>
      <source>Чтение настроек приборов</source>
      <translation>Reading the meters' settings</translation>
    </message>
    <message>
      <source>Прибор %1 из %2: адрес %3</source>
      <translation>Meter %1 of %2: address %3</translation>
    </message>
    <message>
      <source>Прибор</source>
      <translation>Meter</translation>
    </message>
    <message>
      <source>Файл</source>
      <translation>File</translation>
    </message>
    <message>
      <source>папка %1 не создана: %2</source>
      <translation>folder %1 not created: %2</translation>
    </message>
    <message>
      <source>папка %1 не создана: все имена заняты</source>
      <translation>folder %1 not created: every name is taken</translation>
    </message>
    <message>
      <source>файл %1 уже есть</source>
      <translation>file %1 already exists</translation>
    </message>
    <message>
      <source>связь потеряна при чтении</source>
      <translation>link lost while reading</translation>
    </message>
    <message>
      <source>без-номера</source>
      <translation>no-number</translation>
    </message>
    <message>
      <source>%1_адрес%2.json</source>
      <translation>%1_address%2.json</translation>
    </message>
    <message>
      <source>сохранено в %1</source>
      <translation>saved to %1</translation>
    </message>
    <message>
      <source>сохранено в %1, не прочитано настроек: %2</source>
      <translation>saved to %1, settings not read: %2</translation>
    </message>
    <message>
      <source>не отвечает, файл не записан</source>
      <translation>does not answer, file not written</translation>
    </message>
    <message>
      <source>файл не записан: %1</source>
      <translation>file not written: %1</translation>
    </message>
    <message>
      <source>Сохранено приборов: %1 из %2</source>
      <translation>Meters saved: %1 of %2</translation>
    </message>
    <message>
      <source>из них прочитаны не все настройки</source>
      <translation>not every setting of them read</translation>
    </message>
    <message>
      <source>не ответил</source>
      <translation>did not answer</translation>
    </message>
    <message>
      <source>файл не записан</source>
      <translation>file not written</translation>
    </message>
    <message>
      <source>. Папка не создана.</source>
      <translation>. Folder not created.</translation>
    </message>
    <message>
      <source>. Сохранение отменено.</source>
      <translation>. Saving cancelled.</translation>
    </message>
    <message>
      <source> Файлы в папке %1.</source>
      <translation> Files in folder %1.</translation>
    </message>
    <message>
      <source>файл не открывается: %1</source>
      <translation>file does not open: %1</translation>
    </message>
    <message>
      <source>файл для правки не открыт</source>
      <translation>no file open for editing</translation>
    </message>
    <message>
      <source>настройки не собраны</source>
      <translation>settings not gathered</translation>
    </message>
    <message>
      <source>Запись в файл</source>
      <translation>Record to file</translation>
    </message>
    <message>
      <source>Остановить запись</source>
      <translation>Stop recording</translation>
    </message>
    <message>
      <source>Запись остановлена: связь перешла на другой прибор; записано циклов: %1</source>
      <translation>Recording stopped: the link moved to another meter; cycles recorded: %1</translation>
    </message>
    <message>
      <source>График расхода</source>
      <translation>Flow chart</translation>
    </message>
    <message>
      <source>1 мин</source>
      <translation>1 min</translation>
    </message>
    <message>
      <source>10 мин</source>
      <translation>10 min</translation>
    </message>
    <message>
      <source>60 мин</source>
      <translation>60 min</translation>
    </message>
    <message>
      <source>6 ч</source>
      <translation>6 h</translation>
    </message>
    <message>
      <source>24 ч</source>
      <translation>24 h</translation>
    </message>
    <message>
      <source>7 сут</source>
      <translation>7 days</translation>
    </message>
    <message>
      <source>Интервал</source>
      <translation>Interval</translation>
    </message>
    <message>
      <source>Открыть запись…</source>
      <translation>Open a recording…</translation>
    </message>
    <message>
      <source>Нет опроса: график заполняется, пока на вкладке «Измерения» идёт чтение («Старт чтения»)</source>
      <translation>No polling: the chart fills while "Measurements" reads ("Start reading")</translation>
    </message>
    <message>
      <source>Сохранить график</source>
      <translation>Save the chart</translation>
    </message>
    <message>
      <source>Папка для записи измерений</source>
      <translation>Folder for the measurement recordings</translation>
    </message>
    <message>
      <source>Запись измерений в папку %1: каждый цикл опроса — строка файла</source>
      <translation>Recording measurements to folder %1: each polling cycle is a line of the file</translation>
    </message>
    <message>
      <source>Запись остановлена, записано циклов: %1</source>
      <translation>Recording stopped, cycles recorded: %1</translation>
    </message>
    <message>
      <source>%1; записано циклов: %2</source>
      <translation>%1; cycles recorded: %2</translation>
    </message>
    <message>
      <source>Файл %1 удалён или перемещён во время записи. Идёт запись в новый файл: %2</source>
      <translation>File %1 was deleted or moved during recording. Recording to a new file: %2</translation>
    </message>
    <message>
      <source>Идёт запись: %1</source>
      <translation>Recording: %1</translation>
    </message>
    <message>
      <source>Открыть запись измерений</source>
      <translation>Open a measurement recording</translation>
    </message>
    <message>
      <source>Запись измерений (*.csv)</source>
      <translation>Measurement recording (*.csv)</translation>
    </message>
    <message>
      <source>Показана запись: точек %1</source>
      <translation>Recording shown: points %1</translation>
    </message>
    <message>
      <source>л/мин</source>
      <translation>l/min</translation>
    </message>
    <message>
      <source>Q ср. польз.</source>
      <translation>Q user avg.</translation>
    </message>
    <message>
      <source>%1   Q = %2 л/мин   Q ср. польз. = %3 л/мин</source>
      <translation>%1   Q = %2 l/min   Q user avg. = %3 l/min</translation>
    </message>
    <message>
      <source>Нет доступа к порту</source>
      <translation>No access to the port</translation>
    </message>
    <message>
      <source>Неверный номер порта</source>
      <translation>Wrong port number</translation>
    </message>
    <message>
      <source>Шлюз не найден: неизвестный адрес</source>
      <translation>Gateway not found: unknown address</translation>
    </message>
    <message>
      <source>Шлюз не отвечает</source>
      <translation>Gateway does not answer</translation>
    </message>
    <message>
      <source>Шлюз отказал в соединении</source>
      <translation>Gateway refused the connection</translation>
    </message>
    <message>
      <source>Прослушивание линии</source>
      <translation>Line listening</translation>
    </message>
    <message>
      <source>Линия</source>
      <translation>Line</translation>
    </message>
    <message>
      <source>все</source>
      <translation>all</translation>
    </message>
    <message>
      <source>Показывать адрес</source>
      <translation>Show address</translation>
    </message>
    <message>
      <source>Показывать функцию</source>
      <translation>Show function</translation>
    </message>
    <message>
      <source>Слушать</source>
      <translation>Listen</translation>
    </message>
    <message>
      <source>Сохранить CSV</source>
      <translation>Save CSV</translation>
    </message>
    <message>
      <source>Кадры на линии</source>
      <translation>Frames on the line</translation>
    </message>
    <message>
      <source>Время, с</source>
      <translation>Time, s</translation>
    </message>
    <message>
      <source>Что</source>
      <translation>What</translation>
    </message>
    <message>
      <source>Содержание</source>
      <translation>Content</translation>
    </message>
    <message>
      <source>Байты</source>
      <translation>Bytes</translation>
    </message>
    <message>
      <source>Счётчики по адресам</source>
      <translation>Counters by address</translation>
    </message>
    <message>
      <source>Запросы</source>
      <translation>Requests</translation>
    </message>
    <message>
      <source>Ответы</source>
      <translation>Answers</translation>
    </message>
    <message>
      <source>Исключения</source>
      <translation>Exceptions</translation>
    </message>
    <message>
      <source>Нет ответа</source>
      <translation>No answer</translation>
    </message>
    <message>
      <source>Ошибки CRC</source>
      <translation>CRC errors</translation>
    </message>
    <message>
      <source>Неверно введен адрес или TCP-порт преобразователя</source>
      <translation>Wrong converter address or TCP port</translation>
    </message>
    <message>
      <source>Порт не выбран</source>
      <translation>No port selected</translation>
    </message>
    <message>
      <source>Прослушивание не начато: </source>
      <translation>Listening not started: </translation>
    </message>
    <message>
      <source>Идёт прослушивание: %1</source>
      <translation>Listening: %1</translation>
    </message>
    <message>
      <source>Прослушивание остановлено: записей %1</source>
      <translation>Listening stopped: records %1</translation>
    </message>
    <message>
      <source>Линия потеряна: прослушивание остановлено</source>
      <translation>Line lost: listening stopped</translation>
    </message>
    <message>
      <source>Файл не записан: %1</source>
      <translation>File not written: %1</translation>
    </message>
    <message>
      <source>Сохранено: %1</source>
      <translation>Saved: %1</translation>
    </message>
    <message>
      <source>линия.csv</source>
      <translation>line.csv</translation>
    </message>
    <message>
      <source>Журнал изменений</source>
      <translation>Change log</translation>
    </message>
    <message>
      <source>Записи в прибор за сеанс</source>
      <translation>Writes to the meter this session</translation>
    </message>
    <message>
      <source>Откуда</source>
      <translation>Source</translation>
    </message>
    <message>
      <source>Было</source>
      <translation>Was</translation>
    </message>
    <message>
      <source>Записано</source>
      <translation>Written</translation>
    </message>
    <message>
      <source>Итог</source>
      <translation>Outcome</translation>
    </message>
    <message>
      <source>Сохранить в CSV…</source>
      <translation>Save to CSV…</translation>
    </message>
    <message>
      <source>В этом сеансе в прибор ничего не записано</source>
      <translation>Nothing was written to the meter this session</translation>
    </message>
    <message>
      <source>Записей в прибор за сеанс: %1</source>
      <translation>Writes to the meter this session: %1</translation>
    </message>
    <message>
      <source>Сохранить журнал изменений</source>
      <translation>Save the change log</translation>
    </message>
    <message>
      <source>Слово состояния 1</source>
      <translation>Status word 1</translation>
    </message>
    <message>
      <source>Слово состояния 2</source>
      <translation>Status word 2</translation>
    </message>
    <message>
      <source>Сбой</source>
      <translation>Failure</translation>
    </message>
    <message>
      <source>Файл %1 не является записью измерений</source>
      <translation>File %1 is not a measurement recording</translation>
    </message>
    <message>
      <source>сбой</source>
      <translation>failure</translation>
    </message>
    <message>
      <source>Текущие измерения</source>
      <translation>Current measurements</translation>
    </message>
    <message>
      <source>&lt;p&gt;Один цикл опроса, %1.&lt;/p&gt;</source>
      <translation>&lt;p&gt;One polling cycle, %1.&lt;/p&gt;</translation>
    </message>
    <message>
      <source>&lt;p&gt;Прибор не ответил на чтение измерений: значений нет.&lt;/p&gt;</source>
      <translation>&lt;p&gt;The meter did not answer the measurement reads: no values.&lt;/p&gt;</translation>
    </message>
    <message>
      <source>да</source>
      <translation>yes</translation>
    </message>
    <message>
      <source>нет</source>
      <translation>no</translation>
    </message>
    <message>
      <source>&lt;h3&gt;Состояние расходомера&lt;/h3&gt;</source>
      <translation>&lt;h3&gt;Flow meter state&lt;/h3&gt;</translation>
    </message>
    <message>
      <source>Изменения за сеанс</source>
      <translation>Changes this session</translation>
    </message>
    <message>
      <source>&lt;table width="100%" cellspacing="0" cellpadding="2" border="1" style="border-collapse: collapse"&gt;&lt;tr&gt;&lt;th width="11%"&gt;Время&lt;/th&gt;&lt;th width="15%"&gt;Страница&lt;/th&gt;&lt;th width="27%"&gt;Настройка&lt;/th&gt;&lt;th width="13%"&gt;Было&lt;/th&gt;&lt;th width="13%"&gt;Записано&lt;/th&gt;&lt;th&gt;Итог&lt;/th&gt;&lt;/tr&gt;</source>
      <translation>&lt;table width="100%" cellspacing="0" cellpadding="2" border="1" style="border-collapse: collapse"&gt;&lt;tr&gt;&lt;th width="11%"&gt;Time&lt;/th&gt;&lt;th width="15%"&gt;Page&lt;/th&gt;&lt;th width="27%"&gt;Setting&lt;/th&gt;&lt;th width="13%"&gt;Was&lt;/th&gt;&lt;th width="13%"&gt;Written&lt;/th&gt;&lt;th&gt;Outcome&lt;/th&gt;&lt;/tr&gt;</translation>
    </message>
    <message>
      <source>нет в файле</source>
      <translation>not in the file</translation>
    </message>
    <message>
      <source>&lt;html&gt;&lt;body&gt;&lt;h1&gt;Отчёт о расходомере КАЛМИР КСИ&lt;/h1&gt;</source>
      <translation>&lt;html&gt;&lt;body&gt;&lt;h1&gt;KALMIR KSI flow meter report&lt;/h1&gt;</translation>
    </message>
    <message>
      <source>Идентификация</source>
      <translation>Identification</translation>
    </message>
    <message>
      <source>Источник данных</source>
      <translation>Data source</translation>
    </message>
    <message>
      <source>Прочитано настроек</source>
      <translation>Settings read</translation>
    </message>
    <message>
      <source>%1 из %2</source>
      <translation>%1 of %2</translation>
    </message>
    <message>
      <source>Чтение прервано</source>
      <translation>Reading interrupted</translation>
    </message>
    <message>
      <source>Дата и время отчёта</source>
      <translation>Report date and time</translation>
    </message>
    <message>
      <source>Версия программы</source>
      <translation>Program version</translation>
    </message>
    <message>
      <source>Инженер</source>
      <translation>Engineer</translation>
    </message>
    <message>
      <source>Примечание</source>
      <translation>Note</translation>
    </message>
    <message>
      <source>Настройки</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Калибровка: коэффициенты и опоры</source>
      <translation>Calibration: coefficients and supports</translation>
    </message>
    <message>
      <source>%1, %2 бод</source>
      <translation>%1, %2 baud</translation>
    </message>
    <message>
      <source>преобразователь RTU поверх TCP %1</source>
      <translation>RTU over TCP converter %1</translation>
    </message>
    <message>
      <source>шлюз Modbus TCP %1</source>
      <translation>Modbus TCP gateway %1</translation>
    </message>
    <message>
      <source>Отчёт о расходомере КАЛМИР КСИ</source>
      <translation>KALMIR KSI flow meter report</translation>
    </message>
    <message>
      <source>Монитор для расходомера КАЛМИР КСИ </source>
      <translation>Monitor for the KALMIR KSI flow meter </translation>
    </message>
    <message>
      <source>прибор не отвечает</source>
      <translation>meter does not answer</translation>
    </message>
    <message>
      <source>прибор перестал отвечать</source>
      <translation>meter stopped answering</translation>
    </message>
    <message>
      <source>Отчёт</source>
      <translation>Report</translation>
    </message>
    <message>
      <source>Отчёт о приборе…</source>
      <translation>Meter report…</translation>
    </message>
    <message>
      <source>Отчёт по файлу настроек…</source>
      <translation>Settings file report…</translation>
    </message>
    <message>
      <source>Сохранить отчёт</source>
      <translation>Save the report</translation>
    </message>
    <message>
      <source>Файл настроек</source>
      <translation>Settings file</translation>
    </message>
    <message>
      <source>Отчёт не составлен: нет вкладки измерений</source>
      <translation>Report not made: no measurement tab</translation>
    </message>
    <message>
      <source>прибор, прочитан при составлении отчёта</source>
      <translation>meter, read while making the report</translation>
    </message>
    <message>
      <source>Чтение прибора для отчёта</source>
      <translation>Reading the meter for the report</translation>
    </message>
    <message>
      <source>Отчёт не составлен: чтение прервано</source>
      <translation>Report not made: reading interrupted</translation>
    </message>
    <message>
      <source>Прибор не ответил на чтение измерений: значений нет.</source>
      <translation>The meter did not answer the measurement reads: no values.</translation>
    </message>
    <message>
      <source>Прибор не отвечает: отчёт %1 составлен без значений%2</source>
      <translation>The meter does not answer: report %1 made without values%2</translation>
    </message>
    <message>
      <source>; связь потеряна</source>
      <translation>; link lost</translation>
    </message>
    <message>
      <source>Отчёт сохранён: %1. Не прочитано настроек: %2 из %3%4</source>
      <translation>Report saved: %1. Settings not read: %2 of %3%4</translation>
    </message>
    <message>
      <source>Файл %1 не принят: %2</source>
      <translation>File %1 not accepted: %2</translation>
    </message>
    <message>
      <source>%1 бод</source>
      <translation>%1 baud</translation>
    </message>
    <message>
      <source>файл настроек %1, сохранён %2</source>
      <translation>settings file %1, saved %2</translation>
    </message>
    <message>
      <source>Отчёт составлен по файлу настроек, без прибора: измерений нет.</source>
      <translation>Report made from a settings file, without a meter: no measurements.</translation>
    </message>
    <message>
      <source>Отчёт сохранён: %1</source>
      <translation>Report saved: %1</translation>
    </message>
    <message>
      <source>Соединение со шлюзом не установлено</source>
      <translation>Connection to the gateway not established</translation>
    </message>
    <message>
      <source>Связь со шлюзом потеряна</source>
      <translation>Link with the gateway lost</translation>
    </message>
    <message>
      <source>Поиск прибора</source>
      <translation>Meter search</translation>
    </message>
    <message>
      <source>Параметры поиска</source>
      <translation>Search parameters</translation>
    </message>
    <message>
      <source>Скорости обмена, бит/с</source>
      <translation>Baud rates, bit/s</translation>
    </message>
    <message>
      <source>Адрес от</source>
      <translation>Address from</translation>
    </message>
    <message>
      <source>Адрес до</source>
      <translation>Address to</translation>
    </message>
    <message>
      <source>Начать поиск</source>
      <translation>Start search</translation>
    </message>
    <message>
      <source>Подключиться</source>
      <translation>Connect</translation>
    </message>
    <message>
      <source>Добавить найденные</source>
      <translation>Add the found</translation>
    </message>
    <message>
      <source>Ход поиска</source>
      <translation>Search progress</translation>
    </message>
    <message>
      <source>Найденные приборы</source>
      <translation>Meters found</translation>
    </message>
    <message>
      <source>Скорость, бит/с</source>
      <translation>Baud rate, bit/s</translation>
    </message>
    <message>
      <source>Шлюз не задан</source>
      <translation>No gateway given</translation>
    </message>
    <message>
      <source>Неверно введен TCP-порт шлюза</source>
      <translation>Wrong gateway TCP port</translation>
    </message>
    <message>
      <source>Линия прослушивается: поиск не начат</source>
      <translation>The line is being listened to: search not started</translation>
    </message>
    <message>
      <source>Не выбрана ни одна скорость</source>
      <translation>No baud rate selected</translation>
    </message>
    <message>
      <source>Неверно введен диапазон адресов (1–255)</source>
      <translation>Wrong address range (1–255)</translation>
    </message>
    <message>
      <source>Неверно введено время ожидания ответа</source>
      <translation>Wrong answer timeout</translation>
    </message>
    <message>
      <source>Канал открыт. Поиск возможен только при закрытом канале.
Закрыть канал?</source>
      <translation>The channel is open. A search works only with the channel closed.
Close the channel?</translation>
    </message>
    <message>
      <source>Поиск не начат: канал открыт</source>
      <translation>Search not started: channel open</translation>
    </message>
    <message>
      <source>Идёт поиск…</source>
      <translation>Searching…</translation>
    </message>
    <message>
      <source>Шлюз, адрес %1</source>
      <translation>Gateway, address %1</translation>
    </message>
    <message>
      <source>Скорость %1 бит/с, адрес %2</source>
      <translation>Rate %1 bit/s, address %2</translation>
    </message>
    <message>
      <source>шлюз</source>
      <translation>gateway</translation>
    </message>
    <message>
      <source>имя не прочитано</source>
      <translation>name not read</translation>
    </message>
    <message>
      <source>Поиск остановлен</source>
      <translation>Search stopped</translation>
    </message>
    <message>
      <source>Поиск закончен</source>
      <translation>Search finished</translation>
    </message>
    <message>
      <source>: найдено приборов %1</source>
      <translation>: meters found %1</translation>
    </message>
    <message>
      <source>Выберите прибор в списке</source>
      <translation>Select a meter in the list</translation>
    </message>
    <message>
      <source>Нет найденных приборов</source>
      <translation>No meters found</translation>
    </message>
    <message>
      <source>В список «Прибор» добавлено приборов: %1</source>
      <translation>Meters added to the "Meter" list: %1</translation>
    </message>
    <message>
      <source>; не добавлено %1: найдены не на той линии или скорости, что открытая связь</source>
      <translation>; not added %1: found on another line or rate than the open link</translation>
    </message>
    <message>
      <source>не загружена</source>
      <translation>not loaded</translation>
    </message>
    <message>
      <source>не выбрана</source>
      <translation>not selected</translation>
    </message>
    <message>
      <source>Монитор для расходомера КАЛМИР КСИ
Версия %1

Библиотека связи: %2
libmodbus %3, Qt %4

Настройки программы: %5
Отчёты и журналы сохраняются в: %6
Записи измерений: %7</source>
      <translation>Monitor for the KALMIR KSI flow meter
Version %1

Link library: %2
libmodbus %3, Qt %4

Program settings: %5
Reports and logs are saved to: %6
Measurement recordings: %7</translation>
    </message>
    <message>
      <source>О программе</source>
      <translation>About</translation>
    </message>
    <message>
      <source>Монитор для расходомера КАЛМИР КСИ</source>
      <translation>Monitor for the KALMIR KSI flow meter</translation>
    </message>
    <message>
      <source>Параметры программы</source>
      <translation>Program parameters</translation>
    </message>
    <message>
      <source>Настройки связи</source>
      <translation>Link settings</translation>
    </message>
    <message>
      <source>Состояние канала</source>
      <translation>Channel state</translation>
    </message>
    <message>
      <source>Идентификация прибора</source>
      <translation>Meter identification</translation>
    </message>
    <message>
      <source>«%1»: не выполнено: %2</source>
      <translation>"%1": not done: %2</translation>
    </message>
    <message>
      <source>Канал открыт</source>
      <translation>Channel open</translation>
    </message>
    <message>
      <source>Канал закрыт</source>
      <translation>Channel closed</translation>
    </message>
    <message>
      <source>Открыть или закрыть связь с прибором (Ctrl+O)</source>
      <translation>Open or close the link with the meter (Ctrl+O)</translation>
    </message>
    <message>
      <source>Идёт запись измерений в файл. На вкладке «%1» опрос «Измерения» закончится, и запись остановится. Перейти?</source>
      <translation>Measurements are being recorded to a file. On the "%1" tab the polling of "Measurements" ends, and the recording stops. Go there?</translation>
    </message>
    <message>
      <source>Запись остановлена: опрос «Измерения» закончен, открыта вкладка «%1»</source>
      <translation>Recording stopped: the polling of "Measurements" ended, tab "%1" opened</translation>
    </message>
    <message>
      <source>Ещё</source>
      <translation>More</translation>
    </message>
    <message>
      <source>Групповое чтение</source>
      <translation>Block reads</translation>
    </message>
    <message>
      <source>Соседние регистры читаются одним запросом; блок, который прибор не отдаёт, читается по одному</source>
      <translation>Neighbouring registers are read in one request; a block the meter does not give is read one by one</translation>
    </message>
    <message>
      <source>Язык / Language</source>
      <translation>Язык / Language</translation>
    </message>
    <message>
      <source>Русский</source>
      <translation>Русский</translation>
    </message>
    <message>
      <source>Язык окна сменится при следующем запуске программы.</source>
      <translation>The window's language changes at the next start of the program.</translation>
    </message>
    <message>
      <source>окно закрыто</source>
      <translation>window closed</translation>
    </message>
    <message>
      <source>Настройки прибора (*.json);;Все файлы (*)</source>
      <translation>Meter settings (*.json);;All files (*)</translation>
    </message>
    <message>
      <source>Сохранить</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>Закрыть файл</source>
      <translation>Close file</translation>
    </message>
    <message>
      <source>Открыть файл для правки</source>
      <translation>Open a file for editing</translation>
    </message>
    <message>
      <source>Файл настроек прибора показывается на вкладках, как прочитанный с прибора; «Запись» меняет значение в файле. Связь закрывается.</source>
      <translation>The meter settings file is shown in the tabs as if read from the meter; "Write" changes the value in the file. The link is closed.</translation>
    </message>
    <message>
      <source>Файл не открыт</source>
      <translation>File not opened</translation>
    </message>
    <message>
      <source>Файл %1 не открыт для правки: %2</source>
      <translation>File %1 not opened for editing: %2</translation>
    </message>
    <message>
      <source>Правка файла</source>
      <translation>File editing</translation>
    </message>
    <message>
      <source>Файл %1, связи нет</source>
      <translation>File %1, no link</translation>
    </message>
    <message>
      <source>изменён</source>
      <translation>changed</translation>
    </message>
    <message>
      <source>Файл не сохранён</source>
      <translation>File not saved</translation>
    </message>
    <message>
      <source>Файл %1 не сохранён: %2</source>
      <translation>File %1 not saved: %2</translation>
    </message>
    <message>
      <source>сохранён</source>
      <translation>saved</translation>
    </message>
    <message>
      <source>Файл %1 изменён. Сохранить изменения?</source>
      <translation>File %1 changed. Save the changes?</translation>
    </message>
    <message>
      <source>Не сохранять</source>
      <translation>Do not save</translation>
    </message>
    <message>
      <source>Прочитать всё с прибора (F5)</source>
      <translation>Read all from the meter (F5)</translation>
    </message>
    <message>
      <source>Прибор: адрес %1</source>
      <translation>Meter: address %1</translation>
    </message>
    <message>
      <source>Добавить прибор: адрес %1</source>
      <translation>Add meter: address %1</translation>
    </message>
    <message>
      <source>Добавить прибор</source>
      <translation>Add meter</translation>
    </message>
    <message>
      <source>Прибор с адресом %1 не ответил.
В список не добавлен.</source>
      <translation>The meter at address %1 did not answer.
Not added to the list.</translation>
    </message>
    <message>
      <source>Добавить прибор по адресу</source>
      <translation>Add meter at an address</translation>
    </message>
    <message>
      <source>Адрес прибора (1–255):</source>
      <translation>Meter address (1–255):</translation>
    </message>
  </context>
</TS>
