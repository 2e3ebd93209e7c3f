<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CoreText</name>
    <message>
        <source>Error while loading file:</source>
        <translation>Fehler beim Laden der Datei:</translation>
    </message>
    <message>
        <source>Error while saving file:</source>
        <translation>Fehler beim Speichern der Datei:</translation>
    </message>
    <message>
        <source>Could not open the file.</source>
        <translation>Die Datei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Corrupted data.</source>
        <translation>Beschädigte Daten.</translation>
    </message>
    <message>
        <source>Could not create the file.</source>
        <translation>Die Datei konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Could not create file structure.</source>
        <translation>Die Dateistruktur konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Could not write file data.</source>
        <translation>Die Daten konnten nicht in die Datei geschrieben werden.</translation>
    </message>
    <message>
        <source>Save error:</source>
        <translation>Fehler beim Speichern:</translation>
    </message>
    <message>
        <source>Save error</source>
        <translation>Fehler beim Speichern</translation>
    </message>
    <message>
        <source>SQL error:</source>
        <translation>SQL-Fehler:</translation>
    </message>
    <message>
        <source>The file is in use by another program.</source>
        <translation>Die Datei wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>The project file is in use by another program; nothing was written.</source>
        <translation>Die Projektdatei wird von einem anderen Programm verwendet; es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>Unrecoverable error:</source>
        <translation>Schwerer Fehler:</translation>
    </message>
    <message>
        <source>Could not access the registry.</source>
        <translation>Auf den Einstellungsspeicher konnte nicht zugegriffen werden.</translation>
    </message>
    <message>
        <source>Options will not be saved.</source>
        <translation>Die Einstellungen werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>File already loaded.</source>
        <translation>Die Datei ist bereits geladen.</translation>
    </message>
    <message>
        <source>Account Settings Saved</source>
        <translation>Kontoeinstellungen gespeichert</translation>
    </message>
    <message>
        <source>Getting URL:</source>
        <translation>URL wird abgerufen:</translation>
    </message>
    <message>
        <source>Getting URL (%1/%2):</source>
        <translation>URL wird abgerufen (%1/%2):</translation>
    </message>
    <message>
        <source>Getting URL: %1</source>
        <translation>URL wird abgerufen: %1</translation>
    </message>
    <message>
        <source>Getting url: %1</source>
        <translation>URL wird abgerufen: %1</translation>
    </message>
    <message>
        <source>Posting to blog: %1</source>
        <translation>Veröffentlichung im Blog: %1</translation>
    </message>
    <message>
        <source>Pinging blog: %1</source>
        <translation>Blog wird angepingt: %1</translation>
    </message>
    <message>
        <source>Executing additional delay...</source>
        <translation>Zusätzliche Wartezeit läuft...</translation>
    </message>
    <message>
        <source>Sending Ping Request...</source>
        <translation>Ping-Anfrage wird gesendet...</translation>
    </message>
    <message>
        <source>The project file %1 cannot be opened.</source>
        <translation>Die Projektdatei %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The project file %1 cannot be opened: %2</source>
        <translation>Die Projektdatei %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The file is open in another Quillmere (%1).</source>
        <translation>Die Datei ist in einem anderen Quillmere geöffnet (%1).</translation>
    </message>
    <message>
        <source>The visit date cannot be written: %1</source>
        <translation>Das Besuchsdatum kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The file is empty or cannot be read: %1</source>
        <translation>Die Datei ist leer oder nicht lesbar: %1</translation>
    </message>
    <message>
        <source>The page is empty: %1</source>
        <translation>Die Seite ist leer: %1</translation>
    </message>
    <message>
        <source>The request was cancelled.</source>
        <translation>Die Anfrage wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Too many redirects.</source>
        <translation>Zu viele Weiterleitungen.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Cannot open a local port: %1</source>
        <translation>Es lässt sich kein lokaler Port öffnen: %1</translation>
    </message>
    <message>
        <source>The local port is not open.</source>
        <translation>Der lokale Port ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>The local port failed: %1</source>
        <translation>Der lokale Port ist ausgefallen: %1</translation>
    </message>
    <message>
        <source>The Blogger account is not connected.</source>
        <translation>Das Blogger-Konto ist nicht verbunden.</translation>
    </message>
    <message>
        <source>The Blogger connection is no longer valid; connect the Blogger account again.</source>
        <translation>Die Blogger-Verbindung ist nicht mehr gültig; verbinden Sie das Blogger-Konto erneut.</translation>
    </message>
    <message>
        <source>The Blogger connection cannot be stored in %1.</source>
        <translation>Die Blogger-Verbindung kann nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>The Blogger connection cannot be stored in %1: %2</source>
        <translation>Die Blogger-Verbindung kann nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Blogger&apos;s sign-in server cannot be reached: %1</source>
        <translation>Der Anmeldeserver von Blogger ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>Blogger&apos;s sign-in server refused: %1</source>
        <translation>Der Anmeldeserver von Blogger hat abgelehnt: %1</translation>
    </message>
    <message>
        <source>Blogger&apos;s sign-in server gave no access token.</source>
        <translation>Der Anmeldeserver von Blogger hat kein Zugriffstoken geliefert.</translation>
    </message>
    <message>
        <source>Blogger&apos;s sign-in server gave no refresh token, so the connection would not last; remove Quillmere&apos;s access in the Google account and connect again.</source>
        <translation>Der Anmeldeserver von Blogger hat kein Aktualisierungstoken geliefert, die Verbindung wäre also nicht von Dauer; entfernen Sie den Zugriff von Quillmere im Google-Konto und verbinden Sie erneut.</translation>
    </message>
    <message>
        <source>No Blogger client id is set: enter the client id (and secret) of your own OAuth client first.</source>
        <translation>Es ist keine Blogger-Client-ID festgelegt: Geben Sie zuerst die Client-ID (und das Geheimnis) Ihres eigenen OAuth-Clients ein.</translation>
    </message>
    <message>
        <source>The project has no Blogger blog id.</source>
        <translation>Das Projekt hat keine Blog-ID für Blogger.</translation>
    </message>
</context>
<context>
    <name>qm::app::AccountPage</name>
    <message>
        <source>Publish to Blogger</source>
        <translation>In Blogger veröffentlichen</translation>
    </message>
    <message>
        <source>Publish to WordPress</source>
        <translation>In WordPress veröffentlichen</translation>
    </message>
    <message>
        <source>Blogger</source>
        <translation>Blogger</translation>
    </message>
    <message>
        <source>Blog ID:</source>
        <translation>Blog-ID:</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Blog URL:</source>
        <translation>Blog-URL:</translation>
    </message>
    <message>
        <source>Connect Blogger account…</source>
        <translation>Blogger-Konto verbinden…</translation>
    </message>
    <message>
        <source>WordPress</source>
        <translation>WordPress</translation>
    </message>
    <message>
        <source>Categoreis List::</source>
        <translation>Kategorien:</translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>The Blog ID must be a whole number of digits only, from 0 to %1. Nothing was saved.</source>
        <translation>Die Blog-ID muss eine ganze Zahl nur aus Ziffern sein, von 0 bis %1. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>Saving project...</source>
        <translation>Projekt wird gespeichert...</translation>
    </message>
</context>
<context>
    <name>qm::app::AddOnPage</name>
    <message>
        <source>Save Changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>Content included after each Post:</source>
        <translation>Inhalt, der an jeden Beitrag angehängt wird:</translation>
    </message>
</context>
<context>
    <name>qm::app::Application</name>
    <message>
        <source>Unknown error.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
</context>
<context>
    <name>qm::app::BloggerConnect</name>
    <message>
        <source>Waiting for the browser to connect the Blogger account...</source>
        <translation>Warten, bis der Browser das Blogger-Konto verbunden hat...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Connect Blogger account</source>
        <translation>Blogger-Konto verbinden</translation>
    </message>
    <message>
        <source>Posting through XML-RPC (no Blogger client id set)</source>
        <translation>Veröffentlichung über XML-RPC (keine Blogger-Client-ID festgelegt)</translation>
    </message>
    <message>
        <source>Connected: posting through the Blogger API</source>
        <translation>Verbunden: Veröffentlichung über die Blogger-API</translation>
    </message>
    <message>
        <source>Not connected: posting through XML-RPC</source>
        <translation>Nicht verbunden: Veröffentlichung über XML-RPC</translation>
    </message>
</context>
<context>
    <name>qm::app::ExcludePage</name>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Invert Selection</source>
        <translation>Auswahl umkehren</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>Nichts auswählen</translation>
    </message>
    <message>
        <source>Exclude:</source>
        <translation>Ausschließen:</translation>
    </message>
</context>
<context>
    <name>qm::app::LedgerModel</name>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Dienst</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Post ID</source>
        <translation>Beitrags-ID</translation>
    </message>
    <message>
        <source>Post Address</source>
        <translation>Beitragsadresse</translation>
    </message>
</context>
<context>
    <name>qm::app::SettingsPage</name>
    <message>
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Bis:</translation>
    </message>
    <message>
        <source>Number of urls to blog each run:</source>
        <translation>Anzahl der URLs pro Durchlauf:</translation>
    </message>
    <message>
        <source>Time (in minutes) to wait between runs:</source>
        <translation>Wartezeit zwischen den Durchläufen (Minuten):</translation>
    </message>
    <message>
        <source>Additional delay after ping request to pingomatic (seconds):</source>
        <translation>Zusätzliche Pause nach dem Ping an Pingomatic (Sekunden):</translation>
    </message>
    <message>
        <source>Post Content</source>
        <translation>Inhalt der Beiträge</translation>
    </message>
    <message>
        <source>Use Meta Description</source>
        <translation>Meta-Beschreibung verwenden</translation>
    </message>
    <message>
        <source>Use Random Text</source>
        <translation>Zufallstext verwenden</translation>
    </message>
    <message>
        <source>Use QUM Tags</source>
        <translation>QUM-Tags verwenden</translation>
    </message>
    <message>
        <source>Post HTML (Advanced Feature: See Help)</source>
        <translation>HTML veröffentlichen (für Fortgeschrittene, siehe Hilfe)</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>Ping URL:</source>
        <translation>Ping-URL:</translation>
    </message>
    <message>
        <source>Proxy server:</source>
        <translation>Proxyserver:</translation>
    </message>
    <message>
        <source>Proxy port:</source>
        <translation>Proxyport:</translation>
    </message>
</context>
<context>
    <name>qm::app::TFAbout</name>
    <message>
        <source>&lt;b&gt;Quillmere&lt;/b&gt; version 2.0</source>
        <translation>&lt;b&gt;Quillmere&lt;/b&gt; Version 2.0</translation>
    </message>
    <message>
        <source>Copyright © the Quillmere authors.
All rights reserved.</source>
        <translation>Copyright © die Autoren von Quillmere.
Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>qm::app::TFGet</name>
    <message>
        <source>Getting URLs</source>
        <translation>URLs werden abgerufen</translation>
    </message>
    <message>
        <source>Getting URL:</source>
        <translation>URL wird abgerufen:</translation>
    </message>
    <message>
        <source>Links Found:</source>
        <translation>Gefundene Links:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>qm::app::TFHistory</name>
    <message>
        <source>Posting History</source>
        <translation>Veröffentlichungsverlauf</translation>
    </message>
    <message>
        <source>Posting attempts</source>
        <translation>Veröffentlichungsversuche</translation>
    </message>
    <message>
        <source>Requeue failed</source>
        <translation>Fehlgeschlagene erneut einreihen</translation>
    </message>
    <message>
        <source>Marks the addresses whose last attempt failed as not visited, so they are posted again</source>
        <translation>Markiert die Adressen, deren letzter Versuch fehlgeschlagen ist, als nicht besucht, damit sie erneut veröffentlicht werden</translation>
    </message>
    <message>
        <source>Posting History - %1</source>
        <translation>Veröffentlichungsverlauf - %1</translation>
    </message>
    <message>
        <source>Reading the posting history...</source>
        <translation>Der Veröffentlichungsverlauf wird gelesen...</translation>
    </message>
    <message>
        <source>The posting history cannot be read: %1</source>
        <translation>Der Veröffentlichungsverlauf kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Reading the posting history... %1 attempts</source>
        <translation>Der Veröffentlichungsverlauf wird gelesen... %1 Versuche</translation>
    </message>
    <message>
        <source>No posting attempts yet.</source>
        <translation>Noch keine Veröffentlichungsversuche.</translation>
    </message>
    <message>
        <source>%1 posting attempts</source>
        <translation>%1 Veröffentlichungsversuche</translation>
    </message>
    <message>
        <source>The project is no longer loaded.</source>
        <translation>Das Projekt ist nicht mehr geladen.</translation>
    </message>
    <message>
        <source>Requeued %1 URLs</source>
        <translation>%1 URLs erneut eingereiht</translation>
    </message>
</context>
<context>
    <name>qm::app::TFLog</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
</context>
<context>
    <name>qm::app::TFMain</name>
    <message>
        <source>There are unsaved changes. Do you want to save them before continuing?</source>
        <translation>Es gibt ungespeicherte Änderungen. Möchten Sie sie speichern, bevor Sie fortfahren?</translation>
    </message>
    <message>
        <source>Quillmere is already running!</source>
        <translation>Quillmere läuft bereits!</translation>
    </message>
    <message>
        <source>Progam Settings Saved</source>
        <translation>Programmeinstellungen gespeichert</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>Account Settings</source>
        <translation>Kontoeinstellungen</translation>
    </message>
    <message>
        <source>Program Settings</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Home Page</source>
        <translation>Homepage</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Quillmere</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>Loaded Projects:</source>
        <translation>Geladene Projekte:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>URL List</source>
        <translation>URL-Liste</translation>
    </message>
    <message>
        <source>Exclude URL List</source>
        <translation>Ausschlussliste</translation>
    </message>
    <message>
        <source>Posting Add-On</source>
        <translation>Beitragszusatz</translation>
    </message>
    <message>
        <source>Show the log with the failures</source>
        <translation>Das Protokoll mit den Fehlschlägen anzeigen</translation>
    </message>
    <message>
        <source>CreateThread failed!</source>
        <translation>Der Thread konnte nicht gestartet werden!</translation>
    </message>
    <message>
        <source>Posting: running — next run at %1 — %2 queued</source>
        <translation>Veröffentlichung: läuft — nächster Durchlauf um %1 — %2 in der Warteschlange</translation>
    </message>
    <message>
        <source>Posting: stopped</source>
        <translation>Veröffentlichung: angehalten</translation>
    </message>
    <message numerus="yes">
        <source>%n failure(s)</source>
        <translation>
            <numerusform>%n Fehlschlag</numerusform>
            <numerusform>%n Fehlschläge</numerusform>
        </translation>
    </message>
    <message>
        <source>Quillmere</source>
        <translation>Quillmere</translation>
    </message>
    <message>
        <source>A post failed. Click the failure count in the status bar to see the log.</source>
        <translation>Ein Beitrag ist fehlgeschlagen. Klicken Sie in der Statusleiste auf die Zahl der Fehlschläge, um das Protokoll zu sehen.</translation>
    </message>
    <message>
        <source>QUM Project (*qup)</source>
        <translation>QUM-Projekt (*qup)</translation>
    </message>
    <message>
        <source>The project file is read-only, so nothing was changed:
%1</source>
        <translation>Die Projektdatei ist schreibgeschützt, daher wurde nichts geändert:
%1</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Select a project first.</source>
        <translation>Wählen Sie zuerst ein Projekt aus.</translation>
    </message>
    <message>
        <source>Posting History...</source>
        <translation>Veröffentlichungsverlauf...</translation>
    </message>
</context>
<context>
    <name>qm::app::UrlListModel</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Last Visit</source>
        <translation>Letzter Besuch</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
</context>
<context>
    <name>qm::app::UrlPage</name>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add From URL</source>
        <translation>Von URL hinzufügen</translation>
    </message>
    <message>
        <source>Add From Single URL</source>
        <translation>Von einzelner URL hinzufügen</translation>
    </message>
    <message>
        <source>Add From File</source>
        <translation>Aus Datei hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>Nichts auswählen</translation>
    </message>
    <message>
        <source>Invert Selection</source>
        <translation>Auswahl umkehren</translation>
    </message>
    <message>
        <source>Select Visited</source>
        <translation>Besuchte auswählen</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Text Files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Adding URLs from %1...</source>
        <translation>URLs aus %1 werden hinzugefügt...</translation>
    </message>
    <message>
        <source>Deleting URLs...</source>
        <translation>URLs werden gelöscht...</translation>
    </message>
    <message numerus="yes">
        <source>robots.txt kept %n page(s) out</source>
        <translation>
            <numerusform>robots.txt hat %n Seite ausgeschlossen</numerusform>
            <numerusform>robots.txt hat %n Seiten ausgeschlossen</numerusform>
        </translation>
    </message>
    <message>
        <source>At most %1 pages, %2 links deep, %3 s; %4 ms between requests</source>
        <translation>Höchstens %1 Seiten, %2 Links tief, %3 s; %4 ms zwischen Anfragen</translation>
    </message>
    <message>
        <source>; robots.txt obeyed</source>
        <translation>; robots.txt wird beachtet</translation>
    </message>
    <message>
        <source>; robots.txt ignored</source>
        <translation>; robots.txt wird nicht beachtet</translation>
    </message>
    <message>
        <source>Getting URL: </source>
        <translation>URL wird abgerufen: </translation>
    </message>
    <message>
        <source>Preview failed:
</source>
        <translation>Vorschau fehlgeschlagen:
</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Body:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Content as sent:</source>
        <translation>Inhalt wie gesendet:</translation>
    </message>
    <message>
        <source>Notes:</source>
        <translation>Hinweise:</translation>
    </message>
    <message>
        <source>Preview - %1</source>
        <translation>Vorschau - %1</translation>
    </message>
</context>
</TS>
