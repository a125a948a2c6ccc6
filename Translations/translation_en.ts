<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>AutoProgForm</name>
    <message>
        <source>Автоматическая обработка регистраторов при подключении:</source>
        <translation>Automatic processing of loggers as they are connected:</translation>
    </message>
    <message>
        <source>Сохранение в формате:</source>
        <translation>Save as:</translation>
    </message>
    <message>
        <source>Режим программирования: </source>
        <translation>Programming mode: </translation>
    </message>
    <message>
        <source>Параметры сохранения</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Параметры программирования</source>
        <translation>Programming settings</translation>
    </message>
    <message>
        <source>Очистить список</source>
        <translation>Clear the list</translation>
    </message>
</context>
<context>
    <name>CalendarForm</name>
    <message>
        <source>Выбор даты начала измерений</source>
        <translation>Choose the start date of the measurements</translation>
    </message>
    <message>
        <source>Завершить выбор</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CheckFileForm</name>
    <message>
        <source>Проверить файл</source>
        <translation>Check a file</translation>
    </message>
    <message>
        <source>Проверить файлы в папке</source>
        <translation>Check the files in a folder</translation>
    </message>
</context>
<context>
    <name>CommentProgForm</name>
    <message>
        <source>Ввод комментария</source>
        <translation>Enter the comment</translation>
    </message>
    <message>
        <source>Регистратор:</source>
        <translation>Logger:</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>Серийный номер:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CompatibilityForm</name>
    <message>
        <source>Совместимые продукты</source>
        <translation>Compatible products</translation>
    </message>
    <message>
        <source>Прибор «Zelvor Pocket»</source>
        <translation>The «Zelvor Pocket» device</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;body style=&quot;font-size:8pt;&quot;&gt;&lt;p style=&quot;margin:0px;&quot;&gt;Прибор «Зельвор Покет» делает то же, что и эта программа:&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;1) считывает регистраторы и сохраняет их данные в файлы VLD;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;2) запускает и останавливает миссии регистраторов;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;3) составляет отчёты PDF по файлам VLD.&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;&amp;#160;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;От программы он отличается тем, что он переносной и автономный:&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;1) регистраторы подключаются к самому прибору;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;2) управление ими ведётся из собственного меню прибора;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;3) встроенный аккумулятор заряжается через USB;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;4) для переноса файлов на компьютер не нужны дополнительные программы: компьютер видит прибор как USB-накопитель.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;body style=&quot;font-size:8pt;&quot;&gt;&lt;p style=&quot;margin:0px;&quot;&gt;The «Zelvor Pocket» device does what this program does:&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;1) it reads loggers and saves their data as VLD files;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;2) it starts and stops missions on loggers;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;3) it makes PDF reports from VLD files.&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;&amp;#160;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;It differs from the program in being portable and self-contained:&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;1) loggers are connected to the device itself;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;2) they are controlled from the device&apos;s own menu;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;3) its built-in battery is charged over USB;&lt;/p&gt;&lt;p style=&quot;margin:0px;&quot;&gt;4) moving files to a computer needs no extra software: the computer sees the device as a USB flash drive.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Показать на сайте</source>
        <translation>Show on the web site</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>CurveForm</name>
    <message>
        <source>Обновить данные с регистратора</source>
        <translation>Read the logger again</translation>
    </message>
    <message>
        <source>Показать всё</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Значение с графика:</source>
        <translation>Value on the chart:</translation>
    </message>
    <message>
        <source>Пороги:</source>
        <translation>Thresholds:</translation>
    </message>
    <message>
        <source>Время:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>Верхний:</source>
        <translation>High:</translation>
    </message>
    <message>
        <source>Значение:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Нижний:</source>
        <translation>Low:</translation>
    </message>
</context>
<context>
    <name>DeviceForm</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Идёт поиск адаптера...</source>
        <translation>Looking for the adapter...</translation>
    </message>
    <message>
        <source>Серийный номер комплекса:</source>
        <translation>Adapter serial number:</translation>
    </message>
    <message>
        <source>Список подключённых регистраторов:</source>
        <translation>Connected loggers:</translation>
    </message>
</context>
<context>
    <name>FileForm</name>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Открыть файл</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Активный файл:</source>
        <translation>Current file:</translation>
    </message>
</context>
<context>
    <name>HistogramForm</name>
    <message>
        <source>Значение с диаграммы:</source>
        <translation>Value on the diagram:</translation>
    </message>
    <message>
        <source>Обновить данные с регистратора</source>
        <translation>Read the logger again</translation>
    </message>
    <message>
        <source>Диапазон:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>Значение:</source>
        <translation>Value:</translation>
    </message>
</context>
<context>
    <name>LoadingForm</name>
    <message>
        <source>Загрузка</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>Идёт загрузка данных подключенного регистратора:</source>
        <translation>Reading the data of the connected logger:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Регистраторы</source>
        <translation>Loggers</translation>
    </message>
    <message>
        <source>Сохранённые файлы</source>
        <translation>Saved files</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Тип датчиков</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Влажность</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Автоматическое сохранение</source>
        <translation>Automatic saving</translation>
    </message>
    <message>
        <source>Парольный доступ</source>
        <translation>Password access</translation>
    </message>
    <message>
        <source>Pdf отчёт: цвет графика</source>
        <translation>PDF report: chart colour</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Главное</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Запуск миссии</source>
        <translation>Start mission</translation>
    </message>
    <message>
        <source>Останов миссии</source>
        <translation>Stop mission</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Автоматическая обработка</source>
        <translation>Automatic processing</translation>
    </message>
    <message>
        <source>Открыть файл</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Экспорт текущего</source>
        <translation>Export current</translation>
    </message>
    <message>
        <source>Преобразование файлов</source>
        <translation>File conversion</translation>
    </message>
    <message>
        <source>Проверка подлинности</source>
        <translation>Authenticity check</translation>
    </message>
    <message>
        <source>Семейство VL</source>
        <translation>VL family</translation>
    </message>
    <message>
        <source>Цельсий [°C]</source>
        <translation>Celsius [°C]</translation>
    </message>
    <message>
        <source>Фаренгейт [°F]</source>
        <translation>Fahrenheit [°F]</translation>
    </message>
    <message>
        <source>Кельвин [K]</source>
        <translation>Kelvin [K]</translation>
    </message>
    <message>
        <source>Разрядность 0.0</source>
        <translation>Precision 0.0</translation>
    </message>
    <message>
        <source>Разрядность 0.00</source>
        <translation>Precision 0.00</translation>
    </message>
    <message>
        <source>Разрядность 0.000</source>
        <translation>Precision 0.000</translation>
    </message>
    <message>
        <source>Разрядность 0.0000</source>
        <translation>Precision 0.0000</translation>
    </message>
    <message>
        <source>Добавлять комментарий к имени файла</source>
        <translation>Add the comment to the file name</translation>
    </message>
    <message>
        <source>Включить парольный доступ</source>
        <translation>Enable password access</translation>
    </message>
    <message>
        <source>Ввести пароль</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>Чёрно-белый</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>Цветной</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Версия программы</source>
        <translation>Program version</translation>
    </message>
    <message>
        <source>Поддерживаемые регистраторы</source>
        <translation>Supported loggers</translation>
    </message>
    <message>
        <source>Метрология</source>
        <translation>Metrology</translation>
    </message>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Совместимые продукты</source>
        <translation>Compatible products</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russian</translation>
    </message>
</context>
<context>
    <name>MeasurementForm</name>
    <message>
        <source>Метрология</source>
        <translation>Metrology</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;body&gt;&lt;p style=&quot;margin:0px;&quot;&gt;Программа не изменяет измеренных значений: она показывает, сохраняет и выводит в отчёты данные в том виде, в каком их записал регистратор. Метрологический статус регистратора определяется его собственным свидетельством о поверке или сертификатом и от программы не зависит.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;body&gt;&lt;p style=&quot;margin:0px;&quot;&gt;The program changes no measured value: it shows, saves and reports the data as the logger recorded them. A logger&apos;s metrological status is that of its own verification or calibration certificate and does not depend on the program.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MsgForm</name>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>PasswordForm</name>
    <message>
        <source>Ввод пароля</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Введите пароль для работы с подключёнными регистраторами:</source>
        <translation>Enter the password for working with the connected loggers:</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ProcessingFileForm</name>
    <message>
        <source>Настройки обработки файлов VLD:</source>
        <translation>Conversion of VLD files:</translation>
    </message>
    <message>
        <source>Папка для формируемых файлов:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>PDF:</source>
        <translation>PDF:</translation>
    </message>
    <message>
        <source>CSV:</source>
        <translation>CSV:</translation>
    </message>
    <message>
        <source>Изменить папку</source>
        <translation>Change the folder</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>Обработать файл</source>
        <translation>Convert a file</translation>
    </message>
    <message>
        <source>Обработать файлы в папке</source>
        <translation>Convert the files in a folder</translation>
    </message>
    <message>
        <source>Очистить список</source>
        <translation>Clear the list</translation>
    </message>
</context>
<context>
    <name>ProgVersionForm</name>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Версия программы:</source>
        <translation>Program version:</translation>
    </message>
    <message>
        <source>Не определено</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Дата сборки:</source>
        <translation>Build date:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Влажность</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Единицы</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>%1д </source>
        <translation>%1d </translation>
    </message>
    <message>
        <source>%1ч </source>
        <translation>%1h </translation>
    </message>
    <message>
        <source>%1м </source>
        <translation>%1m </translation>
    </message>
    <message>
        <source>%1с</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Действие</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Ошибка при записи файла</source>
        <translation>Error while writing the file</translation>
    </message>
    <message>
        <source>Ошибочное поле %1</source>
        <translation>Invalid field %1</translation>
    </message>
    <message>
        <source>Адаптер не найден</source>
        <translation>Adapter not found</translation>
    </message>
    <message>
        <source>Не определено</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Замыкание линии</source>
        <translation>Line short-circuited</translation>
    </message>
    <message>
        <source>Неизвестный адаптер</source>
        <translation>Unknown adapter</translation>
    </message>
    <message>
        <source>Адаптер найден</source>
        <translation>Adapter found</translation>
    </message>
    <message>
        <source>Выбранный регистратор был отключен</source>
        <translation>The selected logger was disconnected</translation>
    </message>
    <message>
        <source>Все семейства</source>
        <translation>All families</translation>
    </message>
    <message>
        <source>Регистратор не выбран</source>
        <translation>No logger selected</translation>
    </message>
    <message>
        <source>Не удаётся прочитать регистратор. Возможно, он защищён паролем.</source>
        <translation>Cannot read the logger. It may be password protected.</translation>
    </message>
    <message>
        <source>Ошибка! Не удаётся прочитать регистратор.</source>
        <translation>Error! Cannot read the logger.</translation>
    </message>
    <message>
        <source>Ошибка при чтении данных с регистратора!</source>
        <translation>Error while reading the logger&apos;s data!</translation>
    </message>
    <message>
        <source>Перед запуском необходимо считать данные с устойства</source>
        <translation>Read the logger&apos;s data before starting it</translation>
    </message>
    <message>
        <source>Ошибка! Возможно, регистратор защищён паролем</source>
        <translation>Error! The logger may be password protected</translation>
    </message>
    <message>
        <source>Запуск новой миссии прервёт выполнение текущей.
Продолжить?</source>
        <translation>Starting a new mission ends the current one.
Continue?</translation>
    </message>
    <message>
        <source>Запуск новой миссии удалит текущие замеры.
Продолжить?</source>
        <translation>Starting a new mission deletes the current measurements.
Continue?</translation>
    </message>
    <message>
        <source>Перед остановкой необходимо считать данные регистратора</source>
        <translation>Read the logger&apos;s data before stopping it</translation>
    </message>
    <message>
        <source>Регистратор уже остановлен</source>
        <translation>The logger is already stopped</translation>
    </message>
    <message>
        <source>Выполнение миссии будет прервано. Продолжить?</source>
        <translation>The mission will be stopped. Continue?</translation>
    </message>
    <message>
        <source>Миссия успешно остановлена</source>
        <translation>The mission was stopped</translation>
    </message>
    <message>
        <source>Ошибка: Возможно, защищено паролем</source>
        <translation>Error: possibly password protected</translation>
    </message>
    <message>
        <source>Ошибка при работе с регистратором</source>
        <translation>Error while working with the logger</translation>
    </message>
    <message>
        <source>Перед сохранением необходимо считать данные регистратора</source>
        <translation>Read the logger&apos;s data before saving it</translation>
    </message>
    <message>
        <source>Сохранение не выполнено</source>
        <translation>Not saved</translation>
    </message>
    <message>
        <source>Бинарный</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>Таблица</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>Сохранить файл</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>Сохранение завершено</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>Перед просмотром необходимо считать данные регистратора</source>
        <translation>Read the logger&apos;s data before viewing it</translation>
    </message>
    <message>
        <source>от %1
до %2</source>
        <translation>from %1
to %2</translation>
    </message>
    <message>
        <source>от %1 до %2 %3</source>
        <translation>from %1 to %2 %3</translation>
    </message>
    <message>
        <source>Максимально допустимый размер пароля: %1</source>
        <translation>Longest password allowed: %1</translation>
    </message>
    <message>
        <source>Ошибка чтения времени</source>
        <translation>Error while reading the time</translation>
    </message>
    <message>
        <source>После переполнения сохранение измерений прекращается.
Буфер содержит измерения с момента запуска регистратора.</source>
        <translation>When the log is full, logging stops.
The log holds the measurements from the start of the mission.</translation>
    </message>
    <message>
        <source>После переполнения буфер начинает заполняться с начала.
Буфер содержит набор последних измерений.</source>
        <translation>When the log is full, it is filled again from its beginning.
The log holds the latest measurements.</translation>
    </message>
    <message>
        <source>Выбранный режим буфера не поддерживается данным регистратором</source>
        <translation>This logger does not support the chosen log mode</translation>
    </message>
    <message>
        <source>Максимально допустимый размер комментария: %1</source>
        <translation>Longest comment allowed: %1</translation>
    </message>
    <message>
        <source>Ошибка: достигнута последняя страница</source>
        <translation>Error: the last page has been reached</translation>
    </message>
    <message>
        <source>Ошибка в работе программы № 428. Перезагрузите программу.</source>
        <translation>Program error no. 428. Restart the program.</translation>
    </message>
    <message>
        <source>Слишком большая задержка. Максимальная отсрочка начала измерений: </source>
        <translation>The delay is too long. The longest start delay: </translation>
    </message>
    <message>
        <source>Дата отложенного запуска не может быть меньше текущей даты.
Начать измерения сразу?</source>
        <translation>The delayed start cannot lie before the current date.
Start measuring at once?</translation>
    </message>
    <message>
        <source>Установка интервала меньше одной минуты приводит к повышенному износу батарейки регистратора, что может привести его к быстрому выходу из строя.

Данный случай не может считаться гарантийным.

Продолжить?</source>
        <translation>An interval shorter than one minute wears the logger&apos;s battery faster, which may soon put the logger out of service.

Such a case is not covered by the warranty.

Continue?</translation>
    </message>
    <message>
        <source>Пароль не может быть пустым</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Введённые пароли не совпадают</source>
        <translation>The passwords entered do not match</translation>
    </message>
    <message>
        <source>Идёт запись в регистратор...
Пожалуйста, подождите</source>
        <translation>Writing to the logger...
Please wait</translation>
    </message>
    <message>
        <source>Миссия успешно запущена!
Желаем приятной работы!</source>
        <translation>The mission was started!
Enjoy your work!</translation>
    </message>
    <message>
        <source>Неизвестная ошибка при запуске миссии</source>
        <translation>Unknown error while starting the mission</translation>
    </message>
    <message>
        <source>Ошибка записи в регистратор</source>
        <translation>Error while writing to the logger</translation>
    </message>
    <message>
        <source>Регистратор запущен</source>
        <translation>Logger started</translation>
    </message>
    <message>
        <source>Регистратор остановлен</source>
        <translation>Logger stopped</translation>
    </message>
    <message>
        <source>Не удалось записать файл настроек %1. Изменение действует до закрытия программы.</source>
        <translation>Could not write the settings file %1. The change holds until the program is closed.</translation>
    </message>
    <message>
        <source>In order for the changes to take effect, need restart the program.</source>
        <translation>Restart the program for the change to take effect.</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Подпись</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>Подпись подтверждена</source>
        <translation>Signature confirmed</translation>
    </message>
    <message>
        <source>Подпись недействительна</source>
        <translation>Signature invalid</translation>
    </message>
    <message>
        <source>Открыть файл</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Выбор папки</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>Все файлы</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>Ошибка обработки файла</source>
        <translation>The file could not be opened</translation>
    </message>
    <message>
        <source>Файл %1 уже существует.
Заменить?</source>
        <translation>The file %1 already exists.
Replace it?</translation>
    </message>
    <message>
        <source>Путь для формирования файлов `%1` не существует.
Создать?</source>
        <translation>The output folder `%1` does not exist.
Create it?</translation>
    </message>
    <message>
        <source>Не удалось создать путь!
Вернуть путь по умолчанию?</source>
        <translation>The folder could not be created!
Go back to the default folder?</translation>
    </message>
    <message>
        <source>Ошибка: Путь `%1` не доступен!</source>
        <translation>Error: the folder `%1` cannot be reached!</translation>
    </message>
    <message>
        <source>Преобразован в</source>
        <translation>Converted into</translation>
    </message>
    <message>
        <source>Ошибка: Не выбран целевой формат преобразования файла.</source>
        <translation>Error: no target format chosen for the file.</translation>
    </message>
    <message>
        <source>Ошибка: Не выбран целевой формат преобразования файлов.</source>
        <translation>Error: no target format chosen for the files.</translation>
    </message>
    <message>
        <source>Файл не распознан.</source>
        <translation>The file was not recognised.</translation>
    </message>
    <message>
        <source>(замена)</source>
        <translation>(replaced)</translation>
    </message>
    <message>
        <source>(пропуск)</source>
        <translation>(skipped)</translation>
    </message>
    <message>
        <source>(ошибка)</source>
        <translation>(error)</translation>
    </message>
    <message>
        <source>(прервано)</source>
        <translation>(aborted)</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Пропустить</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Прервать</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Файл %1 уже существует!</source>
        <translation>The file %1 already exists!</translation>
    </message>
    <message>
        <source>Температурные замеры</source>
        <translation>Temperature samples</translation>
    </message>
    <message>
        <source>Миссия остановлена</source>
        <translation>Mission stopped</translation>
    </message>
    <message>
        <source>Идёт выполнение миссии</source>
        <translation>Mission running</translation>
    </message>
    <message>
        <source>Ожидание задержки запуска</source>
        <translation>Waiting for the start delay</translation>
    </message>
    <message>
        <source>Выход за порог</source>
        <translation>Threshold crossed</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Конец</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Нижний</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Верхний</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Нижний температурный порог за пределами измерения</source>
        <translation>The low temperature threshold lies outside the measuring range</translation>
    </message>
    <message>
        <source>Верхний температурный порог за пределами измерения</source>
        <translation>The high temperature threshold lies outside the measuring range</translation>
    </message>
    <message>
        <source>Нижний температурный порог должен быть меньше верхнего порога</source>
        <translation>The low temperature threshold must be below the high threshold</translation>
    </message>
    <message>
        <source>Интервал измерений должен быть в промежутке [1..%1] минут</source>
        <translation>The sample interval must lie within [1..%1] minutes</translation>
    </message>
    <message>
        <source>Интервал измерений не должен содержать секунды</source>
        <translation>The sample interval must not contain seconds</translation>
    </message>
    <message>
        <source>Задержка запуска миссии должна быть в промежутке [0..%1] минут</source>
        <translation>The mission start delay must lie within [0..%1] minutes</translation>
    </message>
    <message>
        <source>Слишком длинный комментарий. Максимальный размер %1 символов</source>
        <translation>The comment is too long. At most %1 characters</translation>
    </message>
    <message>
        <source>Ошибка записи комментария</source>
        <translation>Error while writing the comment</translation>
    </message>
    <message>
        <source>Программная ошибка</source>
        <translation>Program error</translation>
    </message>
    <message>
        <source>Температура и влажность</source>
        <translation>Temperature and humidity</translation>
    </message>
    <message>
        <source>Только температура</source>
        <translation>Temperature only</translation>
    </message>
    <message>
        <source>Только влажность</source>
        <translation>Humidity only</translation>
    </message>
    <message>
        <source>Минутная дискретизация измерений</source>
        <translation>Sampling in minutes</translation>
    </message>
    <message>
        <source>Секундная дискретизация измерений</source>
        <translation>Sampling in seconds</translation>
    </message>
    <message>
        <source>Обычная точность [%1°C]</source>
        <translation>Normal resolution [%1°C]</translation>
    </message>
    <message>
        <source>Повышенная точность [%1°C]</source>
        <translation>High resolution [%1°C]</translation>
    </message>
    <message>
        <source>Обычная точность [%1 %]</source>
        <translation>Normal resolution [%1 %]</translation>
    </message>
    <message>
        <source>Повышенная точность [%1 %]</source>
        <translation>High resolution [%1 %]</translation>
    </message>
    <message>
        <source>Замеры влажности</source>
        <translation>Humidity samples</translation>
    </message>
    <message>
        <source>Ожидание нарушения порога</source>
        <translation>Waiting for a threshold alarm</translation>
    </message>
    <message>
        <source>Интервал измерений должен быть в промежутке [1..%1] секунд</source>
        <translation>The sample interval must lie within [1..%1] seconds</translation>
    </message>
    <message>
        <source>Нижний порог влажности за пределами измерения</source>
        <translation>The low humidity threshold lies outside the measuring range</translation>
    </message>
    <message>
        <source>Верхний порог влажности за пределами измерения</source>
        <translation>The high humidity threshold lies outside the measuring range</translation>
    </message>
    <message>
        <source>Нижний порог влажности должен быть меньше верхнего порога</source>
        <translation>The low humidity threshold must be below the high threshold</translation>
    </message>
    <message>
        <source>Интервал измерений должен быть в промежутке [%1..%2] секунд</source>
        <translation>The sample interval must lie within [%1..%2] seconds</translation>
    </message>
    <message>
        <source>Интервал измерений должен быть в промежутке [%1..%2] минут</source>
        <translation>The sample interval must lie within [%1..%2] minutes</translation>
    </message>
    <message>
        <source>Ошибка записи комментария
Возможно, память повреждена</source>
        <translation>Error while writing the comment
The memory may be damaged</translation>
    </message>
    <message>
        <source>Критическая ошибка при работе с памятью регистратора
Вероятно повреждение памяти</source>
        <translation>Critical error in the logger&apos;s memory
The memory is probably damaged</translation>
    </message>
    <message>
        <source>Невозможно определить напряжение питания во время выполнения миссии</source>
        <translation>The battery voltage cannot be read while a mission runs</translation>
    </message>
    <message>
        <source>Ошибка чтения напряжения</source>
        <translation>Error while reading the voltage</translation>
    </message>
    <message>
        <source>Ошибка при записи файла: не удаётся создать файл</source>
        <translation>Error while writing the file: the file cannot be created</translation>
    </message>
    <message>
        <source>// Информация о файле \\</source>
        <translation>// File information \\</translation>
    </message>
    <message>
        <source>Создано программой;</source>
        <translation>Created by;</translation>
    </message>
    <message>
        <source>Версия программы;v%1</source>
        <translation>Program version;v%1</translation>
    </message>
    <message>
        <source>Дата сохранения;</source>
        <translation>Saved on;</translation>
    </message>
    <message>
        <source>// Регистратор \\</source>
        <translation>// Logger \\</translation>
    </message>
    <message>
        <source>Тип регистратора;</source>
        <translation>Logger type;</translation>
    </message>
    <message>
        <source>Серийный номер;&apos;%1&apos;</source>
        <translation>Serial number;&apos;%1&apos;</translation>
    </message>
    <message>
        <source>Время регистратора;</source>
        <translation>Logger time;</translation>
    </message>
    <message>
        <source>Комментарий;&apos;%1&apos;</source>
        <translation>Comment;&apos;%1&apos;</translation>
    </message>
    <message>
        <source>// Миссия \\</source>
        <translation>// Mission \\</translation>
    </message>
    <message>
        <source>Состояние миссии;</source>
        <translation>Mission state;</translation>
    </message>
    <message>
        <source>Начало миссии;</source>
        <translation>Mission start;</translation>
    </message>
    <message>
        <source>Конец миссии;</source>
        <translation>Mission end;</translation>
    </message>
    <message>
        <source>// Информация о журнале \\</source>
        <translation>// Log information \\</translation>
    </message>
    <message>
        <source>Задержка запуска;</source>
        <translation>Start delay;</translation>
    </message>
    <message>
        <source>Режим измерений;</source>
        <translation>Log mode;</translation>
    </message>
    <message>
        <source>Циклический</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Общее число замеров;</source>
        <translation>Total number of samples;</translation>
    </message>
    <message>
        <source>Ёмкость буфера измерений;</source>
        <translation>Log capacity;</translation>
    </message>
    <message>
        <source>Количество замеров в миссии;</source>
        <translation>Samples in the mission;</translation>
    </message>
    <message>
        <source>Интервал измерений;</source>
        <translation>Sample interval;</translation>
    </message>
    <message>
        <source>Продолжительность измерений;</source>
        <translation>Duration of the measurements;</translation>
    </message>
    <message>
        <source>Начало измерений;</source>
        <translation>Start of the measurements;</translation>
    </message>
    <message>
        <source>Конец измерений;</source>
        <translation>End of the measurements;</translation>
    </message>
    <message>
        <source>Средняя влажность;</source>
        <translation>Average humidity;</translation>
    </message>
    <message>
        <source>Средняя температура;</source>
        <translation>Average temperature;</translation>
    </message>
    <message>
        <source>Предельные зафиксированные значения;</source>
        <translation>Extreme values recorded;</translation>
    </message>
    <message>
        <source>Нарушение порога;</source>
        <translation>Threshold crossings;</translation>
    </message>
    <message>
        <source>Максимальное время нарушения;</source>
        <translation>Longest time beyond a threshold;</translation>
    </message>
    <message>
        <source>Общее время нарушений;</source>
        <translation>Total time beyond the thresholds;</translation>
    </message>
    <message>
        <source>Точность измерений;</source>
        <translation>Resolution;</translation>
    </message>
    <message>
        <source>// Результаты измерения температуры \\</source>
        <translation>// Temperature results \\</translation>
    </message>
    <message>
        <source>Температурный диапазон;</source>
        <translation>Temperature range;</translation>
    </message>
    <message>
        <source>Температурные пороги;</source>
        <translation>Temperature thresholds;</translation>
    </message>
    <message>
        <source>// Результаты измерения влажности \\</source>
        <translation>// Humidity results \\</translation>
    </message>
    <message>
        <source>Диапазон влажности;</source>
        <translation>Humidity range;</translation>
    </message>
    <message>
        <source>Пороги влажности;</source>
        <translation>Humidity thresholds;</translation>
    </message>
    <message>
        <source>// Графические данные \\</source>
        <translation>// Chart data \\</translation>
    </message>
    <message>
        <source>Имя графика;</source>
        <translation>Chart name;</translation>
    </message>
    <message>
        <source>Тип графика;</source>
        <translation>Chart type;</translation>
    </message>
    <message>
        <source>---Время---;---Значение[%1]---</source>
        <translation>---Time---;---Value[%1]---</translation>
    </message>
    <message>
        <source>Ошибка при записи файла: не удаётся произвести запись в файл</source>
        <translation>Error while writing the file: the file cannot be written</translation>
    </message>
    <message>
        <source>Файл %1 уже существует.
Заменить его?</source>
        <translation>The file %1 already exists.
Replace it?</translation>
    </message>
    <message>
        <source>Нижний порог температуры превышает верхний</source>
        <translation>The low temperature threshold lies above the high one</translation>
    </message>
    <message>
        <source>Нижний порог влажности превышает верхний</source>
        <translation>The low humidity threshold lies above the high one</translation>
    </message>
    <message>
        <source>Дата отложенного запуска не может быть меньше текущей даты</source>
        <translation>The delayed start cannot lie before the current date</translation>
    </message>
    <message>
        <source>Дата отложенного запуска меньше текущей даты.
Продолжить?</source>
        <translation>The delayed start lies before the current date.
Continue?</translation>
    </message>
    <message>
        <source>Максимальный размер комментария: 31</source>
        <translation>Longest comment allowed: 31</translation>
    </message>
    <message>
        <source>Интервал измерений не может быть меньше секунды</source>
        <translation>The sample interval cannot be shorter than a second</translation>
    </message>
    <message>
        <source>Форматы сохранения не выбраны: новая миссия сотрёт данные регистраторов без сохранения.
Применить?</source>
        <translation>No save format is chosen: a new mission will erase the loggers&apos; data unsaved.
Apply?</translation>
    </message>
    <message>
        <source>Сохранение в формате: </source>
        <translation>Save as: </translation>
    </message>
    <message>
        <source>Не выбрано</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Запуск новой миссии</source>
        <translation>New mission</translation>
    </message>
    <message>
        <source>Останов миссии</source>
        <translation>Stop mission</translation>
    </message>
    <message>
        <source>Консервация</source>
        <translation>Storage mode</translation>
    </message>
    <message>
        <source>Режим программирования: </source>
        <translation>Programming mode: </translation>
    </message>
    <message>
        <source>Внимание: журнал каждого регистратора будет стёрт без сохранения!</source>
        <translation>Note: the log of every logger will be erased unsaved!</translation>
    </message>
    <message>
        <source>Регистратор</source>
        <translation>Logger</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Статус</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Регистратор %1 уже обработан.
Выполнить обработку повторно?</source>
        <translation>The logger %1 has been processed already.
Process it again?</translation>
    </message>
    <message>
        <source>Прервано пользователем</source>
        <translation>Aborted by the user</translation>
    </message>
    <message>
        <source>Задача обработки не назначена</source>
        <translation>No processing task is set</translation>
    </message>
    <message>
        <source>Ошибка чтения!</source>
        <translation>Read error!</translation>
    </message>
    <message>
        <source>Чтение было отменено</source>
        <translation>The read was cancelled</translation>
    </message>
    <message>
        <source>Внутренняя программная ошибка!</source>
        <translation>Internal program error!</translation>
    </message>
    <message>
        <source>Идёт обработка регистратора...</source>
        <translation>Processing the logger...</translation>
    </message>
    <message>
        <source>Сохранено в формате VLD</source>
        <translation>Saved as VLD</translation>
    </message>
    <message>
        <source>Сохранено в формате PDF</source>
        <translation>Saved as PDF</translation>
    </message>
    <message>
        <source>Сохранено в формате CSV</source>
        <translation>Saved as CSV</translation>
    </message>
    <message>
        <source>Ошибка сохранения VLD</source>
        <translation>Error while saving the VLD file</translation>
    </message>
    <message>
        <source>Ошибка сохранения PDF</source>
        <translation>Error while saving the PDF file</translation>
    </message>
    <message>
        <source>Ошибка сохранения CSV</source>
        <translation>Error while saving the CSV file</translation>
    </message>
    <message>
        <source>Ошибка при создании пути</source>
        <translation>Error while creating the folder</translation>
    </message>
    <message>
        <source>Ошибка программирования: Возможно, защищено паролем</source>
        <translation>The logger could not be programmed: possibly password protected</translation>
    </message>
    <message>
        <source>Внутренняя ошибка программы</source>
        <translation>Internal program error</translation>
    </message>
    <message>
        <source>Регистратор не поддерживает циклическую запись</source>
        <translation>The logger does not support a ring log</translation>
    </message>
    <message>
        <source>Регистратор не принял время для своих часов</source>
        <translation>The logger did not take the time for its clock</translation>
    </message>
    <message>
        <source>Миссия запущена</source>
        <translation>Mission started</translation>
    </message>
    <message>
        <source>Неизвестная ошибка при работе с регистратором</source>
        <translation>Unknown error while working with the logger</translation>
    </message>
    <message>
        <source>Регистратор не поддерживает консервацию</source>
        <translation>The logger does not support storage mode</translation>
    </message>
    <message>
        <source>Консервация выполнена</source>
        <translation>Storage mode set</translation>
    </message>
    <message>
        <source>Максимальный размер комментария: %1</source>
        <translation>Longest comment allowed: %1</translation>
    </message>
    <message>
        <source>Прервать запуск миссии?</source>
        <translation>Abort the mission start?</translation>
    </message>
    <message>
        <source>Путь `%1` не существует.
Создать?</source>
        <translation>The folder `%1` does not exist.
Create it?</translation>
    </message>
    <message>
        <source>Выберите режим программирования</source>
        <translation>Choose a programming mode</translation>
    </message>
    <message>
        <source>Программа VL Station уже запущена.</source>
        <translation>VL Station is already running.</translation>
    </message>
    <message>
        <source>Не удалось записать файл настроек %1: он превысил бы допустимый размер. Изменение не сохранено.</source>
        <translation>The settings file %1 could not be written: it would exceed the size the program can read. The change was not kept.</translation>
    </message>
    <message>
        <source>Ошибка: Не удалось открыть папку `%1`!</source>
        <translation>Error: the folder `%1` cannot be opened!</translation>
    </message>
    <message>
        <source>Нет прав на чтение файла.</source>
        <translation>No permission to read the file.</translation>
    </message>
    <message>
        <source>Ошибка: Нет прав на чтение папки `%1`.</source>
        <translation>Error: no permission to read the folder `%1`.</translation>
    </message>
    <message>
        <source>Ошибка: Не удалось прочитать папку `%1`.</source>
        <translation>Error: the folder `%1` cannot be read.</translation>
    </message>
    <message>
        <source>Слишком длинное имя файла.</source>
        <translation>The file name is too long.</translation>
    </message>
    <message>
        <source>Это не обычный файл: он оставлен как есть.</source>
        <translation>It is not a regular file: it is left as it is.</translation>
    </message>
    <message>
        <source>Нет прав на запись файла.</source>
        <translation>No permission to write the file.</translation>
    </message>
    <message>
        <source>(слишком длинное имя)</source>
        <translation>(name too long)</translation>
    </message>
    <message>
        <source>Нет прав на запись в папку.</source>
        <translation>No permission to write to the folder.</translation>
    </message>
    <message>
        <source>Слишком длинный путь к папке.</source>
        <translation>The folder&apos;s path is too long.</translation>
    </message>
    <message>
        <source>Папка не найдена.</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>Диск заполнен.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>Дисковая квота исчерпана.</source>
        <translation>The disk quota is used up.</translation>
    </message>
    <message>
        <source>Превышено ограничение размера файла.</source>
        <translation>The file size limit was exceeded.</translation>
    </message>
    <message>
        <source>Запись прервана.</source>
        <translation>The write was cut short.</translation>
    </message>
    <message>
        <source>Диск доступен только для чтения.</source>
        <translation>The disk is read-only.</translation>
    </message>
    <message>
        <source>Ошибка системы: %1</source>
        <translation>System error: %1</translation>
    </message>
    <message>
        <source>Файл мог остаться неполным.</source>
        <translation>The file may be incomplete.</translation>
    </message>
    <message>
        <source>Файл сохранён, но его папку не удалось записать на диск: сбой питания может отменить сохранение.</source>
        <translation>The file was saved, but its folder could not be written to the disk: a power failure may undo the save.</translation>
    </message>
    <message>
        <source>Нет прав на чтение папки.</source>
        <translation>No permission to read the folder.</translation>
    </message>
    <message>
        <source>Имя файла всё время менялось.</source>
        <translation>The file name kept changing.</translation>
    </message>
    <message>
        <source>(папка не записана)</source>
        <translation>(folder not written)</translation>
    </message>
    <message>
        <source>Файл настроек %1 записан, но его папку не удалось записать на диск: сбой питания может отменить изменение.</source>
        <translation>The settings file %1 was written, but its folder could not be written to the disk: a power failure may undo the change.</translation>
    </message>
    <message>
        <source>Файл занят другой программой.</source>
        <translation>The file is in use by another program.</translation>
    </message>
</context>
<context>
    <name>RealTimeForm</name>
    <message>
        <source>Текущее время регистратора</source>
        <translation>Logger&apos;s current time</translation>
    </message>
    <message>
        <source>Время на регистраторе:</source>
        <translation>Time on the logger:</translation>
    </message>
    <message>
        <source>Время на компьютере:</source>
        <translation>Time on the computer:</translation>
    </message>
    <message>
        <source>Расхождение времени:</source>
        <translation>Time difference:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SequenceForm</name>
    <message>
        <source>Запуск новой миссии</source>
        <translation>New mission</translation>
    </message>
    <message>
        <source>Настройка регистратора перед запуском:</source>
        <translation>Setting up the logger before the start:</translation>
    </message>
    <message>
        <source>Настройка времени:</source>
        <translation>Time setting:</translation>
    </message>
    <message>
        <source>UTC:</source>
        <translation>UTC:</translation>
    </message>
    <message>
        <source>Время на компьютере:</source>
        <translation>Time on the computer:</translation>
    </message>
    <message>
        <source>Время на регистраторе:</source>
        <translation>Time on the logger:</translation>
    </message>
    <message>
        <source>Установить время как на компьютере</source>
        <translation>Set the time as on the computer</translation>
    </message>
    <message>
        <source>Настройка регистрируемых величин:</source>
        <translation>Logged quantities setting:</translation>
    </message>
    <message>
        <source>Регистрируемые величины:</source>
        <translation>Logged quantities:</translation>
    </message>
    <message>
        <source>Измерение температуры:</source>
        <translation>Temperature measurement:</translation>
    </message>
    <message>
        <source>Измерения влажности:</source>
        <translation>Humidity measurement:</translation>
    </message>
    <message>
        <source>Аварийные пороги температуры:</source>
        <translation>Temperature alarm thresholds:</translation>
    </message>
    <message>
        <source>Нижний порог:</source>
        <translation>Low threshold:</translation>
    </message>
    <message>
        <source>Верхний порог:</source>
        <translation>High threshold:</translation>
    </message>
    <message>
        <source>Аварийные пороги  влажности:</source>
        <translation>Humidity alarm thresholds:</translation>
    </message>
    <message>
        <source>Настройка задержки измерений:</source>
        <translation>Start delay setting:</translation>
    </message>
    <message>
        <source>ВНИМАНИЕ! Время указано согласно времени регистратора!</source>
        <translation>NOTE! The time is given in the logger&apos;s time!</translation>
    </message>
    <message>
        <source>Дата начала измерений:</source>
        <translation>Start date of the measurements:</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>Открыть календарь</source>
        <translation>Open the calendar</translation>
    </message>
    <message>
        <source>Время начала измерений:</source>
        <translation>Start time of the measurements:</translation>
    </message>
    <message>
        <source>HH:mm</source>
        <translation>HH:mm</translation>
    </message>
    <message>
        <source>Начать измерения сразу</source>
        <translation>Start measuring at once</translation>
    </message>
    <message>
        <source>Период измерений:</source>
        <translation>Measurement period:</translation>
    </message>
    <message>
        <source>Время между измерениями:</source>
        <translation>Time between measurements:</translation>
    </message>
    <message>
        <source>Дни:</source>
        <translation>Days:</translation>
    </message>
    <message>
        <source>Часы:</source>
        <translation>Hours:</translation>
    </message>
    <message>
        <source>Минуты:</source>
        <translation>Minutes:</translation>
    </message>
    <message>
        <source>Секунды:</source>
        <translation>Seconds:</translation>
    </message>
    <message>
        <source>Длительность измерений:</source>
        <translation>Duration of the measurements:</translation>
    </message>
    <message>
        <source>Буфер измерений:</source>
        <translation>Measurement log:</translation>
    </message>
    <message>
        <source>Режим работы:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Кольцевой</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Информация по измерениям:</source>
        <translation>Measurement information:</translation>
    </message>
    <message>
        <source>Время регистратора:</source>
        <translation>Logger time:</translation>
    </message>
    <message>
        <source>Время переполнения буфера:</source>
        <translation>Time the log fills up:</translation>
    </message>
    <message>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Установить пароль на редактирование</source>
        <translation>Set a password for changes</translation>
    </message>
    <message>
        <source>Введите пароль:</source>
        <translation>Enter the password:</translation>
    </message>
    <message>
        <source>Повторите пароль:</source>
        <translation>Repeat the password:</translation>
    </message>
    <message>
        <source>ВНИМАНИЕ!</source>
        <translation>NOTE!</translation>
    </message>
    <message>
        <source>В случае утери пароля, восстановление доступа к редактированию будет невозможно!</source>
        <translation>If the password is lost, changes can never be made again!</translation>
    </message>
    <message>
        <source>Установить пароль на чтение</source>
        <translation>Set a password for reading</translation>
    </message>
    <message>
        <source>Настройка завершена</source>
        <translation>Setup complete</translation>
    </message>
    <message>
        <source>Для запуска регистратора нажмите кнопку: &quot;Запуск&quot;</source>
        <translation>To start the logger, press the button &quot;Start&quot;</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&lt;- Назад</source>
        <translation>&lt;- Back</translation>
    </message>
    <message>
        <source>Вперёд -&gt;</source>
        <translation>Next -&gt;</translation>
    </message>
    <message>
        <source>Запуск</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>ShortForm</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Показать полную информацию</source>
        <translation>Show full information</translation>
    </message>
    <message>
        <source>Состояние:</source>
        <translation>State:</translation>
    </message>
    <message>
        <source>Время регистратора:</source>
        <translation>Logger time:</translation>
    </message>
    <message>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Показать текущее время</source>
        <translation>Show the current time</translation>
    </message>
    <message>
        <source>Запуск миссии</source>
        <translation>Start mission</translation>
    </message>
    <message>
        <source>Останов миссии</source>
        <translation>Stop mission</translation>
    </message>
    <message>
        <source>Повторное чтение данных регистратора</source>
        <translation>Read the logger&apos;s data again</translation>
    </message>
</context>
<context>
    <name>StateForm</name>
    <message>
        <source>Регистратор</source>
        <translation>Logger</translation>
    </message>
    <message>
        <source>Состояние чтения:</source>
        <translation>Read state:</translation>
    </message>
    <message>
        <source>Наименование:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Серийный номер:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Время регистратора:</source>
        <translation>Logger time:</translation>
    </message>
    <message>
        <source>Комментарий:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Парольная защита:</source>
        <translation>Password protection:</translation>
    </message>
    <message>
        <source>Показать текущее время</source>
        <translation>Show the current time</translation>
    </message>
    <message>
        <source>Показать напряжение питания</source>
        <translation>Show the battery voltage</translation>
    </message>
    <message>
        <source>Изменить комментарий</source>
        <translation>Change the comment</translation>
    </message>
    <message>
        <source>Повторное чтение данных регистратора</source>
        <translation>Read the logger&apos;s data again</translation>
    </message>
    <message>
        <source>Миссия</source>
        <translation>Mission</translation>
    </message>
    <message>
        <source>Состояние:</source>
        <translation>State:</translation>
    </message>
    <message>
        <source>Дата начала:</source>
        <translation>Start date:</translation>
    </message>
    <message>
        <source>Дата окончания:</source>
        <translation>End date:</translation>
    </message>
    <message>
        <source>Запуск миссии</source>
        <translation>Start mission</translation>
    </message>
    <message>
        <source>Останов миссии</source>
        <translation>Stop mission</translation>
    </message>
    <message>
        <source>Журнал измерений</source>
        <translation>Measurement log</translation>
    </message>
    <message>
        <source>Задержка запуска:</source>
        <translation>Start delay:</translation>
    </message>
    <message>
        <source>Режим работы журнала:</source>
        <translation>Log mode:</translation>
    </message>
    <message>
        <source>Общее количество замеров:</source>
        <translation>Total number of samples:</translation>
    </message>
    <message>
        <source>Количество замеров в текущей миссии:</source>
        <translation>Samples in the current mission:</translation>
    </message>
    <message>
        <source>Количество замеров в журнале:</source>
        <translation>Samples in the log:</translation>
    </message>
    <message>
        <source>Интервал измерений:</source>
        <translation>Sample interval:</translation>
    </message>
    <message>
        <source>Общее время замеров в журнале:</source>
        <translation>Total time of the samples in the log:</translation>
    </message>
    <message>
        <source>Дата первого замера в журнале:</source>
        <translation>Date of the first sample in the log:</translation>
    </message>
    <message>
        <source>Дата последнего замера в журнале:</source>
        <translation>Date of the last sample in the log:</translation>
    </message>
    <message>
        <source>Результаты измерений температуры, построенные на основе данных журнала</source>
        <translation>Temperature results, computed from the log</translation>
    </message>
    <message>
        <source>Диапазон измерений:</source>
        <translation>Measuring range:</translation>
    </message>
    <message>
        <source>Шаг измерений:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>Среднее значение измерений:</source>
        <translation>Average value:</translation>
    </message>
    <message>
        <source>Пороги (нижний / верхний):</source>
        <translation>Thresholds (low / high):</translation>
    </message>
    <message>
        <source>Предельное зафиксированное значение (минимум / максимум):</source>
        <translation>Extreme values recorded (minimum / maximum):</translation>
    </message>
    <message>
        <source>Нарушение порога (нижнего / верхнего):</source>
        <translation>Threshold crossings (low / high):</translation>
    </message>
    <message>
        <source>Максимальная длительность нарушения (нижнего / верхнего):</source>
        <translation>Longest time beyond the threshold (low / high):</translation>
    </message>
    <message>
        <source>Общая длительность нарушения (нижнего / верхнего):</source>
        <translation>Total time beyond the threshold (low / high):</translation>
    </message>
    <message>
        <source>Результаты измерений влажности, построенные на основе данных журнала</source>
        <translation>Humidity results, computed from the log</translation>
    </message>
    <message>
        <source>Останов часов для энергосбережения при хранении:</source>
        <translation>Stop the clock to save the battery in storage:</translation>
    </message>
    <message>
        <source>Запустить часы</source>
        <translation>Start the clock</translation>
    </message>
    <message>
        <source>Остановить часы</source>
        <translation>Stop the clock</translation>
    </message>
    <message>
        <source>Регистратор не выбран</source>
        <translation>No logger selected</translation>
    </message>
    <message>
        <source>Успешно</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Защита не установлена</source>
        <translation>No protection</translation>
    </message>
    <message>
        <source>Редактирование и чтение защищено паролем</source>
        <translation>Changes and reading are password protected</translation>
    </message>
    <message>
        <source>Редактирование защищено паролем, чтение разрешено</source>
        <translation>Changes are password protected, reading is allowed</translation>
    </message>
    <message>
        <source>Кольцевой</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Часы остановлены</source>
        <translation>Clock stopped</translation>
    </message>
    <message>
        <source>Часы запущены</source>
        <translation>Clock running</translation>
    </message>
    <message>
        <source>Ошибка! Возможно, регистратор защищён паролем</source>
        <translation>Error! The logger may be password protected</translation>
    </message>
    <message>
        <source>Идёт запись в регистратор...
Пожалуйста, подождите</source>
        <translation>Writing to the logger...
Please wait</translation>
    </message>
    <message>
        <source>Регистратор не поддерживает данную функцию</source>
        <translation>The logger does not support this function</translation>
    </message>
    <message>
        <source>Напряжение питания: %1v</source>
        <translation>Battery voltage: %1 V</translation>
    </message>
    <message>
        <source>Для останова часов текущая миссия будет остановлена. Продолжить?</source>
        <translation>Stopping the clock stops the current mission. Continue?</translation>
    </message>
    <message>
        <source>Часы успешно остановлены</source>
        <translation>The clock was stopped</translation>
    </message>
    <message>
        <source>Часы успешно запущенны</source>
        <translation>The clock was started</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
</context>
<context>
    <name>StateForm_SetComment</name>
    <message>
        <source>Изменение комментария</source>
        <translation>Change the comment</translation>
    </message>
    <message>
        <source>Введите комментарий:</source>
        <translation>Enter the comment:</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Максимально допустимый размер комментария: %1</source>
        <translation>Longest comment allowed: %1</translation>
    </message>
</context>
<context>
    <name>SupportedListForm</name>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Список поддерживаемых регистраторов:</source>
        <translation>Supported loggers:</translation>
    </message>
    <message>
        <source>Показать на сайте</source>
        <translation>Show on the web site</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TableForm</name>
    <message>
        <source>Обновить данные с регистратора</source>
        <translation>Read the logger again</translation>
    </message>
</context>
<context>
    <name>TabletProgSettingsForm</name>
    <message>
        <source>Параметры программирования регистраторов</source>
        <translation>Logger programming settings</translation>
    </message>
    <message>
        <source>Режим программирования</source>
        <translation>Programming mode</translation>
    </message>
    <message>
        <source>Не выбрано</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Запуск новой миссии</source>
        <translation>New mission</translation>
    </message>
    <message>
        <source>Останов миссии</source>
        <translation>Stop mission</translation>
    </message>
    <message>
        <source>Консервация</source>
        <translation>Storage mode</translation>
    </message>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Точность измерений:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>Обычная точность</source>
        <translation>Normal resolution</translation>
    </message>
    <message>
        <source>Повышенная точность</source>
        <translation>High resolution</translation>
    </message>
    <message>
        <source>Нижний порог:</source>
        <translation>Low threshold:</translation>
    </message>
    <message>
        <source>Верхний порог:</source>
        <translation>High threshold:</translation>
    </message>
    <message>
        <source>Влажность</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Выполнять измерение:</source>
        <translation>Measure:</translation>
    </message>
    <message>
        <source>Измерения</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>Время на ПК:</source>
        <translation>Time on the PC:</translation>
    </message>
    <message>
        <source>UTC:</source>
        <translation>UTC:</translation>
    </message>
    <message>
        <source>yyyy.MM.dd. HH:mm</source>
        <translation>yyyy.MM.dd. HH:mm</translation>
    </message>
    <message>
        <source>Установить время с ПК:</source>
        <translation>Set the time from the PC:</translation>
    </message>
    <message>
        <source>Начать измерения сразу:</source>
        <translation>Start measuring at once:</translation>
    </message>
    <message>
        <source>Начало измерений:</source>
        <translation>Start of the measurements:</translation>
    </message>
    <message>
        <source>Календарь</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Интервал измерений:</source>
        <translation>Sample interval:</translation>
    </message>
    <message>
        <source>Часы:</source>
        <translation>Hours:</translation>
    </message>
    <message>
        <source>Минуты:</source>
        <translation>Minutes:</translation>
    </message>
    <message>
        <source>Секунды:</source>
        <translation>Seconds:</translation>
    </message>
    <message>
        <source>Режим буфера:</source>
        <translation>Log mode:</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Кольцевой</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Способ установки комментария:</source>
        <translation>Comment setting:</translation>
    </message>
    <message>
        <source>Оставить без изменений</source>
        <translation>Keep unchanged</translation>
    </message>
    <message>
        <source>Записать фиксированный</source>
        <translation>Write a fixed text</translation>
    </message>
    <message>
        <source>Вводить при запуске миссии</source>
        <translation>Enter at the mission start</translation>
    </message>
    <message>
        <source>Текст комментария:</source>
        <translation>Comment text:</translation>
    </message>
    <message>
        <source>Сохранить набор настроек</source>
        <translation>Save the settings set</translation>
    </message>
    <message>
        <source>Загрузить набор настроек</source>
        <translation>Load a settings set</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TabletProgSettingsPoolForm</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Список сохранённых наборов настроек:</source>
        <translation>Saved settings sets:</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Загрузить</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Сохранение настроек</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Загрузка настроек</source>
        <translation>Load settings</translation>
    </message>
    <message>
        <source>Набор настроек 1</source>
        <translation>Settings set 1</translation>
    </message>
    <message>
        <source>Удалить набор настроек?</source>
        <translation>Delete the settings set?</translation>
    </message>
    <message>
        <source>Необходимо ввести название для сохраняемого набора настроек.</source>
        <translation>Enter a name for the settings set to save.</translation>
    </message>
    <message>
        <source>Набор настроек с таким названием уже существует. Перезаписать?</source>
        <translation>A settings set of this name already exists. Overwrite it?</translation>
    </message>
    <message>
        <source>Не выбран набор настроек для загрузки.</source>
        <translation>No settings set is chosen to load.</translation>
    </message>
</context>
<context>
    <name>TabletSaveSettingsForm</name>
    <message>
        <source>Параметры сохранения регистраторов</source>
        <translation>Logger save settings</translation>
    </message>
    <message>
        <source>Путь сохранения:</source>
        <translation>Save folder:</translation>
    </message>
    <message>
        <source>Путь:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>Формат сохранения:</source>
        <translation>Save format:</translation>
    </message>
    <message>
        <source>VLD - Сырые данные с регистратора</source>
        <translation>VLD - the logger&apos;s raw data</translation>
    </message>
    <message>
        <source>PDF - Международный формат «Portable Document Format»</source>
        <translation>PDF - the international «Portable Document Format»</translation>
    </message>
    <message>
        <source>CSV - Текстовый файл с табличной разметкой</source>
        <translation>CSV - a text file laid out as a table</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VendorForm</name>
    <message>
        <source>Производитель</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Сайт:</source>
        <translation>Web site:</translation>
    </message>
    <message>
        <source>Телефон:</source>
        <translation>Telephone:</translation>
    </message>
    <message>
        <source>Почта:</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
