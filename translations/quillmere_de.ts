<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AccountPage</name>
    <message>
        <source>Instance:</source>
        <translation>Instanz:</translation>
    </message>
    <message>
        <source>Access token:</source>
        <translation>Zugriffstoken:</translation>
    </message>
    <message>
        <source>Visibility:</source>
        <translation>Sichtbarkeit:</translation>
    </message>
    <message>
        <source>Site address:</source>
        <translation>Adresse der Website:</translation>
    </message>
    <message>
        <source>Admin API key:</source>
        <translation>Admin-API-Schlüssel:</translation>
    </message>
    <message>
        <source>Posts land as:</source>
        <translation>Beiträge erscheinen als:</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Schlagwörter:</translation>
    </message>
    <message>
        <source>Categories:</source>
        <translation>Kategorien:</translation>
    </message>
    <message>
        <source>Client id:</source>
        <translation>Client-ID:</translation>
    </message>
</context>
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
    <message>
        <source>Line %1 is longer than 1023 characters: it was cut there and the import stopped. Lines not read: %2.</source>
        <translation>Zeile %1 ist länger als 1023 Zeichen: Sie wurde dort abgeschnitten, und der Import hat angehalten. Nicht gelesene Zeilen: %2.</translation>
    </message>
    <message>
        <source>not an http or https address: %1</source>
        <translation>keine http- oder https-Adresse: %1</translation>
    </message>
    <message>
        <source>the address is a web page, not a feed; try feeds discover</source>
        <translation>die Adresse ist eine Webseite, kein Feed; versuchen Sie feeds discover</translation>
    </message>
    <message>
        <source>the address is a web page, not a feed; it names these feeds:%1</source>
        <translation>die Adresse ist eine Webseite, kein Feed; sie nennt diese Feeds:%1</translation>
    </message>
    <message>
        <source>robots.txt does not allow fetching %1</source>
        <translation>robots.txt erlaubt nicht, %1 abzurufen</translation>
    </message>
    <message>
        <source>the feed is larger than %1 bytes and was not read</source>
        <translation>der Feed ist größer als %1 Bytes und wurde nicht gelesen</translation>
    </message>
    <message>
        <source>not a feed (%1)</source>
        <translation>kein Feed (%1)</translation>
    </message>
    <message>
        <source>The file holds triggers or views, which no project file has.</source>
        <translation>Die Datei enthält Trigger oder Sichten, die keine Projektdatei hat.</translation>
    </message>
    <message>
        <source>The project file is damaged; it is shown as far as it can be read, and nothing is written to it (%1).</source>
        <translation>Die Projektdatei ist beschädigt; sie wird angezeigt, soweit sie lesbar ist, und nichts wird in sie geschrieben (%1).</translation>
    </message>
    <message>
        <source>Nothing was written: the project file is damaged (%1).</source>
        <translation>Nichts wurde geschrieben: Die Projektdatei ist beschädigt (%1).</translation>
    </message>
    <message>
        <source>WordPress did not accept the user name or the application password (%1). Check both; the login password does not work here, an application password is made in WordPress under Users, Profile, Application Passwords.</source>
        <translation>WordPress hat den Benutzernamen oder das Anwendungspasswort nicht angenommen (%1). Prüfen Sie beides; das Anmeldepasswort gilt hier nicht, ein Anwendungspasswort legen Sie in WordPress unter Benutzer, Profil, Anwendungspasswörter an.</translation>
    </message>
    <message>
        <source>WordPress did not accept the user name or the password (%1). Check both on the account page.</source>
        <translation>WordPress hat den Benutzernamen oder das Passwort nicht angenommen (%1). Prüfen Sie beides auf der Kontoseite.</translation>
    </message>
    <message>
        <source>WordPress answered HTTP %1, but the body is not the new post (a JSON object): %2</source>
        <translation>WordPress antwortete mit HTTP %1, aber der Inhalt ist nicht der neue Beitrag (ein JSON-Objekt): %2</translation>
    </message>
    <message>
        <source>WordPress answered HTTP %1, but the body is not a list of posts (a JSON array): %2</source>
        <translation>WordPress antwortete mit HTTP %1, aber der Inhalt ist keine Liste von Beiträgen (ein JSON-Array): %2</translation>
    </message>
</context>
<context>
    <name>LedgerModel</name>
    <message>
        <source>posted</source>
        <translation>veröffentlicht</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>fault</source>
        <translation>abgewiesen</translation>
    </message>
    <message>
        <source>uncertain</source>
        <translation>ungewiss</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>the page asks not to be indexed</source>
        <translation>die Seite möchte nicht indexiert werden</translation>
    </message>
    <message>
        <source>published</source>
        <translation>veröffentlicht</translation>
    </message>
    <message>
        <source>draft</source>
        <translation>Entwurf</translation>
    </message>
    <message>
        <source>pending review</source>
        <translation>zur Prüfung</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>Follow the page&apos;s wishes (robots metas and headers)</source>
        <translation>Wünsche der Seite beachten (Robots-Metas und -Header)</translation>
    </message>
    <message>
        <source>Pages marked noindex are skipped; nosnippet and max-snippet shorten the post</source>
        <translation>Seiten mit noindex werden übersprungen; nosnippet und max-snippet kürzen den Beitrag</translation>
    </message>
    <message>
        <source>Posts land as:</source>
        <translation>Beiträge erscheinen als:</translation>
    </message>
    <message>
        <source>Publish at once, or keep the posts as drafts or for review</source>
        <translation>Sofort veröffentlichen oder die Beiträge als Entwurf oder zur Prüfung ablegen</translation>
    </message>
    <message>
        <source>Published</source>
        <translation>Veröffentlicht</translation>
    </message>
    <message>
        <source>Drafts</source>
        <translation>Entwürfe</translation>
    </message>
    <message>
        <source>Pending review</source>
        <translation>Zur Prüfung</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Schlagwörter:</translation>
    </message>
    <message>
        <source>Tags every post carries, separated by commas</source>
        <translation>Schlagwörter für jeden Beitrag, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Add the page&apos;s own tags and keywords</source>
        <translation>Eigene Schlagwörter der Seite hinzufügen</translation>
    </message>
    <message>
        <source>From the page&apos;s article:tag and keywords metas</source>
        <translation>Aus den Metas article:tag und keywords der Seite</translation>
    </message>
    <message>
        <source>Title template:</source>
        <translation>Titelvorlage:</translation>
    </message>
    <message>
        <source>Empty: the page&apos;s title</source>
        <translation>Leer: der Titel der Seite</translation>
    </message>
    <message>
        <source>Body template:</source>
        <translation>Textvorlage:</translation>
    </message>
    <message>
        <source>Empty: the post as Quillmere always composed it</source>
        <translation>Leer: der Beitrag, wie Quillmere ihn immer zusammenstellt</translation>
    </message>
    <message>
        <source>Source line:</source>
        <translation>Quellenzeile:</translation>
    </message>
    <message>
        <source>A line after the body, such as: Source: {address}</source>
        <translation>Eine Zeile nach dem Text, etwa: Quelle: {address}</translation>
    </message>
    <message>
        <source>Links carry rel:</source>
        <translation>rel der Links:</translation>
    </message>
    <message>
        <source>nofollow or ugc on the post&apos;s links, or nothing</source>
        <translation>nofollow oder ugc an den Links des Beitrags, oder nichts</translation>
    </message>
    <message>
        <source>Post the page&apos;s image as the featured image</source>
        <translation>Das Bild der Seite als Beitragsbild senden</translation>
    </message>
    <message>
        <source>From og:image, twitter:image or JSON-LD; WordPress and Ghost set it as the post&apos;s image, Blogger and WordPress XML-RPC show it at the top, Mastodon has none</source>
        <translation>Aus og:image, twitter:image oder JSON-LD; WordPress und Ghost setzen es als Beitragsbild, Blogger und WordPress XML-RPC zeigen es oben, Mastodon hat keines</translation>
    </message>
    <message>
        <source>Largest image (KiB):</source>
        <translation>Größtes Bild (KiB):</translation>
    </message>
    <message>
        <source>A larger image is left out; the post goes without it</source>
        <translation>Ein größeres Bild wird weggelassen; der Beitrag erscheint ohne es</translation>
    </message>
    <message>
        <source>Main text at most (characters):</source>
        <translation>Haupttext höchstens (Zeichen):</translation>
    </message>
    <message>
        <source>How much of the page&apos;s main text {text} carries, cut at a sentence end; 0: all of it</source>
        <translation>Wie viel vom Haupttext der Seite {text} enthält, an einem Satzende gekürzt; 0: alles</translation>
    </message>
</context>
<context>
    <name>TFMain</name>
    <message>
        <source>help.html</source>
        <comment>the file name of the user guide in this language</comment>
        <translation>help.de.html</translation>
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
    <message>
        <source>The number of your blog at Blogger</source>
        <translation>Die Nummer Ihres Blogs bei Blogger</translation>
    </message>
    <message>
        <source>Your blog&apos;s address at Blogger</source>
        <translation>Die Adresse Ihres Blogs bei Blogger</translation>
    </message>
    <message>
        <source>Your WordPress blog&apos;s address, such as https://example.com/</source>
        <translation>Die Adresse Ihres WordPress-Blogs, etwa https://example.com/</translation>
    </message>
    <message>
        <source>The categories of new posts, separated by commas</source>
        <translation>Die Kategorien neuer Beiträge, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Post to this Blogger blog during posting runs</source>
        <translation>Bei Veröffentlichungsläufen in diesem Blogger-Blog veröffentlichen</translation>
    </message>
    <message>
        <source>Post to this WordPress blog during posting runs</source>
        <translation>Bei Veröffentlichungsläufen in diesem WordPress-Blog veröffentlichen</translation>
    </message>
    <message>
        <source>Let Quillmere post through the Blogger API: sign in with your Google account</source>
        <translation>Quillmere über die Blogger-API veröffentlichen lassen: mit Ihrem Google-Konto anmelden</translation>
    </message>
    <message>
        <source>No Blogger client id is set. Enter the client id (and secret) of your own OAuth client under Program Settings &gt; Advanced... first.

Open the Advanced settings now?</source>
        <translation>Es ist keine Client-ID für Blogger eingetragen. Tragen Sie zuerst die Client-ID (und das Secret) Ihres eigenen OAuth-Clients unter Programmeinstellungen &gt; Erweitert... ein.

Die erweiterten Einstellungen jetzt öffnen?</translation>
    </message>
    <message>
        <source>Other services</source>
        <translation>Weitere Dienste</translation>
    </message>
    <message>
        <source>A project posts to every service whose account is complete</source>
        <translation>Ein Projekt veröffentlicht bei jedem Dienst, dessen Konto vollständig ist</translation>
    </message>
    <message>
        <source>Set Up…</source>
        <translation>Einrichten…</translation>
    </message>
    <message>
        <source>The account of the chosen service</source>
        <translation>Das Konto des gewählten Dienstes</translation>
    </message>
    <message>
        <source>Service:</source>
        <translation>Dienst:</translation>
    </message>
    <message>
        <source>Posts go to this account</source>
        <translation>Beiträge gehen an dieses Konto</translation>
    </message>
    <message>
        <source>Not set up</source>
        <translation>Nicht eingerichtet</translation>
    </message>
    <message>
        <source>%1 account</source>
        <translation>%1-Konto</translation>
    </message>
    <message>
        <source>Connect %1 account…</source>
        <translation>%1-Konto verbinden…</translation>
    </message>
    <message>
        <source>Sign in at the site through your browser</source>
        <translation>Im Browser bei der Website anmelden</translation>
    </message>
    <message>
        <source>Connect %1 account</source>
        <translation>%1-Konto verbinden</translation>
    </message>
    <message>
        <source>Waiting for the browser to connect the %1 account...</source>
        <translation>Warte auf den Browser, um das %1-Konto zu verbinden...</translation>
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
    <message>
        <source>Text added to the end of every post from this project</source>
        <translation>Text, der an jeden Beitrag aus diesem Projekt angehängt wird</translation>
    </message>
</context>
<context>
    <name>qm::app::AdvancedSettings</name>
    <message>
        <source>Advanced Settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Automatic (XML-RPC, REST when XML-RPC is off)</source>
        <translation>Automatisch (XML-RPC, sonst REST)</translation>
    </message>
    <message>
        <source>XML-RPC</source>
        <translation>XML-RPC</translation>
    </message>
    <message>
        <source>REST API</source>
        <translation>REST-API</translation>
    </message>
    <message>
        <source>How posts reach WordPress blogs</source>
        <translation>Wie Beiträge zu WordPress-Blogs gelangen</translation>
    </message>
    <message>
        <source>Never publish an address twice to the same blog</source>
        <translation>Eine Adresse nie zweimal im selben Blog veröffentlichen</translation>
    </message>
    <message>
        <source>Count addresses that differ only in tracking parameters as one</source>
        <translation>Adressen, die sich nur in Tracking-Parametern unterscheiden, als eine zählen</translation>
    </message>
    <message>
        <source>utm_source, fbclid, gclid and the like do not make another page; the list keeps the addresses as you typed them</source>
        <translation>utm_source, fbclid, gclid und dergleichen ergeben keine andere Seite; die Liste behält die Adressen, wie Sie sie eingegeben haben</translation>
    </message>
    <message>
        <source>Longest time for one request (seconds):</source>
        <translation>Längste Zeit für eine Anfrage (Sekunden):</translation>
    </message>
    <message>
        <source>A page or a blog that answers slower than this is given up, even while it still sends</source>
        <translation>Eine Seite oder ein Blog, die langsamer antworten, werden aufgegeben, auch wenn sie noch senden</translation>
    </message>
    <message>
        <source>Skip an address the posting history shows as already posted to that blog</source>
        <translation>Eine Adresse überspringen, die laut Veröffentlichungsverlauf schon in diesem Blog veröffentlicht wurde</translation>
    </message>
    <message>
        <source>The OAuth client of your own Google project; empty: Blogger is posted to through XML-RPC</source>
        <translation>Der OAuth-Client Ihres eigenen Google-Projekts; leer: Beiträge gehen über XML-RPC an Blogger</translation>
    </message>
    <message>
        <source>Stored sealed with your user key, never in clear</source>
        <translation>Mit Ihrem Benutzerschlüssel versiegelt gespeichert, nie im Klartext</translation>
    </message>
    <message>
        <source>Empty: %1</source>
        <translation>Leer: %1</translation>
    </message>
    <message>
        <source>Obey robots.txt</source>
        <translation>robots.txt beachten</translation>
    </message>
    <message>
        <source>Leave out the pages a site&apos;s robots.txt keeps crawlers from</source>
        <translation>Die Seiten auslassen, die die robots.txt einer Website für Crawler sperrt</translation>
    </message>
    <message>
        <source>Add From URL stops after fetching this many pages</source>
        <translation>„Von URL hinzufügen“ hört nach so vielen abgerufenen Seiten auf</translation>
    </message>
    <message>
        <source>How many links away from the start page Add From URL goes</source>
        <translation>Wie viele Links weit „Von URL hinzufügen“ von der Startseite aus geht</translation>
    </message>
    <message>
        <source>Add From URL stops after this many seconds</source>
        <translation>„Von URL hinzufügen“ hört nach so vielen Sekunden auf</translation>
    </message>
    <message>
        <source>The pause between two requests to the same site</source>
        <translation>Die Pause zwischen zwei Anfragen an dieselbe Website</translation>
    </message>
    <message>
        <source>Posting</source>
        <translation>Veröffentlichen</translation>
    </message>
    <message>
        <source>WordPress interface:</source>
        <translation>WordPress-Schnittstelle:</translation>
    </message>
    <message>
        <source>Blogger API</source>
        <translation>Blogger-API</translation>
    </message>
    <message>
        <source>Client ID:</source>
        <translation>Client-ID:</translation>
    </message>
    <message>
        <source>Client secret:</source>
        <translation>Client-Geheimnis:</translation>
    </message>
    <message>
        <source>Authorization address:</source>
        <translation>Autorisierungsadresse:</translation>
    </message>
    <message>
        <source>Token address:</source>
        <translation>Token-Adresse:</translation>
    </message>
    <message>
        <source>API address:</source>
        <translation>API-Adresse:</translation>
    </message>
    <message>
        <source>Add From URL</source>
        <translation>Von URL hinzufügen</translation>
    </message>
    <message>
        <source>Most pages:</source>
        <translation>Höchstzahl der Seiten:</translation>
    </message>
    <message>
        <source>Deepest link depth:</source>
        <translation>Größte Linktiefe:</translation>
    </message>
    <message>
        <source>Longest time (seconds):</source>
        <translation>Längste Dauer (Sekunden):</translation>
    </message>
    <message>
        <source>Delay between requests (ms):</source>
        <translation>Pause zwischen Anfragen (ms):</translation>
    </message>
    <message>
        <source>OK saves these settings at once, with the rest of the Program Settings page; Cancel leaves them as they were.</source>
        <translation>OK speichert diese Einstellungen sofort, zusammen mit dem Rest der Seite Programmeinstellungen; Abbrechen lässt sie, wie sie waren.</translation>
    </message>
    <message>
        <source>They are kept in %1</source>
        <translation>Sie werden hier aufbewahrt: %1</translation>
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
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>If no browser opened, open this address in one:</source>
        <translation>Falls sich kein Browser geöffnet hat, öffnen Sie diese Adresse in einem:</translation>
    </message>
    <message>
        <source>No browser could be opened. Copy the address above and open it in your browser; this window waits for it.</source>
        <translation>Es konnte kein Browser geöffnet werden. Kopieren Sie die Adresse oben und öffnen Sie sie in Ihrem Browser; dieses Fenster wartet darauf.</translation>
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
    <message>
        <source>Exclude list</source>
        <translation>Ausschlussliste</translation>
    </message>
    <message>
        <source>Addresses that contain this text are never posted</source>
        <translation>Adressen, die diesen Text enthalten, werden nie veröffentlicht</translation>
    </message>
    <message>
        <source>Delete the selected texts (Undo brings them back)</source>
        <translation>Die ausgewählten Texte löschen (Rückgängig holt sie zurück)</translation>
    </message>
    <message>
        <source>Bring back the texts of the last Delete</source>
        <translation>Die Texte des letzten Löschens zurückholen</translation>
    </message>
    <message>
        <source>Select the texts not selected, and only those</source>
        <translation>Die nicht ausgewählten Texte auswählen, und nur diese</translation>
    </message>
</context>
<context>
    <name>qm::app::FeedsPage</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Not modified</source>
        <translation>Unverändert</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Not fetched yet</source>
        <translation>Noch nicht abgerufen</translation>
    </message>
    <message>
        <source>OPML files (*.opml *.xml)</source>
        <translation>OPML-Dateien (*.opml *.xml)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The address of a feed, or of a site whose feeds are looked up</source>
        <translation>Die Adresse eines Feeds oder einer Website, deren Feeds gesucht werden</translation>
    </message>
    <message>
        <source>Post the item&apos;s own content instead of fetching its page</source>
        <translation>Den eigenen Inhalt des Eintrags posten, statt seine Seite abzurufen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Refresh Now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Import OPML...</source>
        <translation>OPML importieren...</translation>
    </message>
    <message>
        <source>Export OPML...</source>
        <translation>OPML exportieren...</translation>
    </message>
    <message>
        <source>Remove the selected subscriptions; their items stay in the URL list</source>
        <translation>Die ausgewählten Abonnements beenden; ihre Einträge bleiben in der URL-Liste</translation>
    </message>
    <message>
        <source>Fetch every feed of the project now, due or not</source>
        <translation>Alle Feeds des Projekts jetzt abrufen, ob fällig oder nicht</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>Feeds</translation>
    </message>
    <message>
        <source>Feed</source>
        <translation>Feed</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Every (min)</source>
        <translation>Alle (Min.)</translation>
    </message>
    <message>
        <source>Last fetch</source>
        <translation>Zuletzt abgerufen</translation>
    </message>
    <message>
        <source>Last new item</source>
        <translation>Letzter neuer Eintrag</translation>
    </message>
    <message>
        <source>Feed or site:</source>
        <translation>Feed oder Website:</translation>
    </message>
    <message>
        <source>Refresh every (minutes):</source>
        <translation>Aktualisieren alle (Minuten):</translation>
    </message>
    <message>
        <source>The project is subscribed to %1 already.</source>
        <translation>Das Projekt hat %1 bereits abonniert.</translation>
    </message>
    <message>
        <source>%1 is not an http or https address.</source>
        <translation>%1 ist keine http- oder https-Adresse.</translation>
    </message>
    <message>
        <source>Looking for the feeds of %1...</source>
        <translation>Die Feeds von %1 werden gesucht...</translation>
    </message>
    <message>
        <source>No feed was found at %1:
%2</source>
        <translation>Unter %1 wurde kein Feed gefunden:
%2</translation>
    </message>
    <message>
        <source>No feed was found at %1.</source>
        <translation>Unter %1 wurde kein Feed gefunden.</translation>
    </message>
    <message>
        <source>%1 is a web page, not a feed. Subscribe to the feeds it names?

%2</source>
        <translation>%1 ist eine Webseite, kein Feed. Die Feeds abonnieren, die sie nennt?

%2</translation>
    </message>
    <message numerus="yes">
        <source>Remove the %n selected subscription(s)? Their items stay in the URL list.</source>
        <translation>
            <numerusform>%n ausgewähltes Abonnement entfernen? Seine Einträge bleiben in der URL-Liste.</numerusform>
            <numerusform>%n ausgewählte Abonnements entfernen? Ihre Einträge bleiben in der URL-Liste.</numerusform>
        </translation>
    </message>
    <message>
        <source>Refreshing the feeds...</source>
        <translation>Die Feeds werden aktualisiert...</translation>
    </message>
    <message numerus="yes">
        <source>%n new address(es) in the URL list; %1 of %2 feeds failed.</source>
        <translation>
            <numerusform>%n neue Adresse in der URL-Liste; %1 von %2 Feeds fehlgeschlagen.</numerusform>
            <numerusform>%n neue Adressen in der URL-Liste; %1 von %2 Feeds fehlgeschlagen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Import Feeds</source>
        <translation>Feeds importieren</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 is not an OPML file:
%2</source>
        <translation>%1 ist keine OPML-Datei:
%2</translation>
    </message>
    <message numerus="yes">
        <source>%n new subscription(s) imported.</source>
        <translation>
            <numerusform>%n neues Abonnement importiert.</numerusform>
            <numerusform>%n neue Abonnements importiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Export Feeds</source>
        <translation>Feeds exportieren</translation>
    </message>
    <message>
        <source>%1 cannot be written.</source>
        <translation>%1 kann nicht geschrieben werden.</translation>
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
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>qm::app::ListPage</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Restoring deleted entries...</source>
        <translation>Gelöschte Einträge werden wiederhergestellt...</translation>
    </message>
</context>
<context>
    <name>qm::app::OptionsPage</name>
    <message>
        <source>Templates take {title}, {address}, {site}, {description}, {excerpt}, {text}, {image}, {date} and {addon}; {{ and }} stand for braces.</source>
        <translation>Vorlagen kennen {title}, {address}, {site}, {description}, {excerpt}, {text}, {image}, {date} und {addon}; {{ und }} stehen für geschweifte Klammern.</translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>%1 Nothing was saved.</source>
        <translation>%1 Es wurde nichts gespeichert.</translation>
    </message>
</context>
<context>
    <name>qm::app::Page</name>
    <message>
        <source>No project is selected.

Choose File &gt; New to start a project or File &gt; Load to open one;
the projects you have open are listed under Loaded Projects.</source>
        <translation>Es ist kein Projekt ausgewählt.

Wählen Sie Datei &gt; Neu, um ein Projekt anzulegen, oder Datei &gt; Laden, um eines zu öffnen;
die geöffneten Projekte stehen unter Geladene Projekte.</translation>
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
    <message>
        <source>Advanced...</source>
        <translation>Erweitert...</translation>
    </message>
    <message>
        <source>WordPress and Blogger interfaces, and the limits of Add From URL</source>
        <translation>Die Schnittstellen zu WordPress und Blogger und die Grenzen von „Von URL hinzufügen“</translation>
    </message>
    <message>
        <source>Ping list</source>
        <translation>Ping-Liste</translation>
    </message>
    <message>
        <source>Fewest URLs each run</source>
        <translation>Wenigste URLs pro Durchlauf</translation>
    </message>
    <message>
        <source>Most URLs each run</source>
        <translation>Meiste URLs pro Durchlauf</translation>
    </message>
    <message>
        <source>Shortest wait between runs (minutes)</source>
        <translation>Kürzeste Wartezeit zwischen Durchläufen (Minuten)</translation>
    </message>
    <message>
        <source>Longest wait between runs (minutes)</source>
        <translation>Längste Wartezeit zwischen Durchläufen (Minuten)</translation>
    </message>
    <message>
        <source>Each run posts a random number of addresses between these two</source>
        <translation>Jeder Durchlauf veröffentlicht eine zufällige Zahl von Adressen zwischen diesen beiden Werten</translation>
    </message>
    <message>
        <source>The wait before the next run is drawn at random between these two</source>
        <translation>Die Wartezeit bis zum nächsten Durchlauf wird zufällig zwischen diesen beiden Werten gewählt</translation>
    </message>
    <message>
        <source>Seconds to wait after the pings of each post</source>
        <translation>Sekunden, die nach den Pings jedes Beitrags gewartet wird</translation>
    </message>
    <message>
        <source>Post the page&apos;s HTML instead of its text; see the help first</source>
        <translation>Das HTML der Seite statt ihres Textes veröffentlichen; lesen Sie zuerst die Hilfe</translation>
    </message>
    <message>
        <source>The address of an update service to ping after each post; [URL] stands for the blog&apos;s address</source>
        <translation>Die Adresse eines Aktualisierungsdienstes, der nach jedem Beitrag angepingt wird; [URL] steht für die Adresse des Blogs</translation>
    </message>
    <message>
        <source>Take the selected ping address back into the field to change it</source>
        <translation>Die ausgewählte Ping-Adresse zum Ändern zurück in das Feld holen</translation>
    </message>
    <message>
        <source>The proxy all requests go through; empty: none</source>
        <translation>Der Proxy, über den alle Anfragen gehen; leer: keiner</translation>
    </message>
    <message>
        <source>The proxy&apos;s port</source>
        <translation>Der Port des Proxys</translation>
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
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message numerus="yes">
        <source>At most %n page(s)</source>
        <translation>
            <numerusform>Höchstens %n Seite</numerusform>
            <numerusform>Höchstens %n Seiten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n link(s) deep</source>
        <translation>
            <numerusform>, %n Link tief</numerusform>
            <numerusform>, %n Links tief</numerusform>
        </translation>
    </message>
    <message>
        <source>, %1 s; %2 ms between requests</source>
        <translation>, %1 s; %2 ms zwischen Anfragen</translation>
    </message>
    <message>
        <source>; robots.txt obeyed</source>
        <translation>; robots.txt wird beachtet</translation>
    </message>
    <message>
        <source>; robots.txt ignored</source>
        <translation>; robots.txt wird nicht beachtet</translation>
    </message>
    <message numerus="yes">
        <source>robots.txt kept %n page(s) out</source>
        <translation>
            <numerusform>robots.txt hat %n Seite ausgeschlossen</numerusform>
            <numerusform>robots.txt hat %n Seiten ausgeschlossen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qm::app::TFHistory</name>
    <message>
        <source>Post uncertain again</source>
        <translation>Unsichere erneut posten</translation>
    </message>
    <message>
        <source>Posts again the addresses whose post may have reached the blog when the blog could not tell; check the blog first, or it may hold them twice</source>
        <translation>Postet die Adressen erneut, deren Beitrag das Blog vielleicht erreicht hat, wenn das Blog es nicht sagen konnte; prüfen Sie zuerst das Blog, sonst steht er dort vielleicht zweimal</translation>
    </message>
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
        <source>No posting attempts yet.</source>
        <translation>Noch keine Veröffentlichungsversuche.</translation>
    </message>
    <message>
        <source>The project is no longer loaded.</source>
        <translation>Das Projekt ist nicht mehr geladen.</translation>
    </message>
    <message numerus="yes">
        <source>Reading the posting history... %n attempt(s)</source>
        <translation>
            <numerusform>Der Veröffentlichungsverlauf wird gelesen... %n Versuch</numerusform>
            <numerusform>Der Veröffentlichungsverlauf wird gelesen... %n Versuche</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n posting attempt(s)</source>
        <translation>
            <numerusform>%n Veröffentlichungsversuch</numerusform>
            <numerusform>%n Veröffentlichungsversuche</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Requeued %n URL(s)</source>
        <translation>
            <numerusform>%n URL erneut eingereiht</numerusform>
            <numerusform>%n URLs erneut eingereiht</numerusform>
        </translation>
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
        <source>A posting run is in progress. Quit anyway?</source>
        <translation>Ein Veröffentlichungslauf ist im Gange. Trotzdem beenden?</translation>
    </message>
    <message>
        <source>Stopping the posting run...</source>
        <translation>Veröffentlichungslauf wird angehalten...</translation>
    </message>
    <message>
        <source>There is nothing to post yet: load a project and check it in Loaded Projects, then press Start.</source>
        <translation>Es gibt noch nichts zu veröffentlichen: Laden Sie ein Projekt, haken Sie es unter „Geladene Projekte“ an und drücken Sie dann Start.</translation>
    </message>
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
    <message>
        <source>Start posting from the checked projects at random intervals</source>
        <translation>Aus den angehakten Projekten in zufälligen Abständen veröffentlichen</translation>
    </message>
    <message>
        <source>Stop starting new posting runs</source>
        <translation>Keine neuen Veröffentlichungsläufe mehr starten</translation>
    </message>
    <message>
        <source>Show the log of what the program did</source>
        <translation>Das Protokoll dessen anzeigen, was das Programm getan hat</translation>
    </message>
    <message>
        <source>Loaded Projects</source>
        <translation>Geladene Projekte</translation>
    </message>
    <message>
        <source>The loaded projects: select one to show it; check the ones posting runs take</source>
        <translation>Die geladenen Projekte: eines auswählen, um es anzuzeigen; die anhaken, die Veröffentlichungsläufe verwenden</translation>
    </message>
    <message>
        <source>The folder of the project file is read-only, so nothing was changed:
%1</source>
        <translation>Der Ordner der Projektdatei ist schreibgeschützt, daher wurde nichts geändert:
%1</translation>
    </message>
    <message>
        <source>Quillmere Help</source>
        <translation>Quillmere-Hilfe</translation>
    </message>
    <message>
        <source>The guide was not found at %1, and no browser could be opened.</source>
        <translation>Die Anleitung wurde unter %1 nicht gefunden, und es konnte kein Browser geöffnet werden.</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>Feeds</translation>
    </message>
    <message>
        <source>The project file is read-only. The project was loaded, but changes to it cannot be saved:
%1</source>
        <translation>Die Projektdatei ist schreibgeschützt. Das Projekt wurde geladen, aber Änderungen daran können nicht gespeichert werden:
%1</translation>
    </message>
    <message>
        <source>The folder of the project file is read-only. The project was loaded, but changes to it cannot be saved:
%1</source>
        <translation>Der Ordner der Projektdatei ist schreibgeschützt. Das Projekt wurde geladen, aber Änderungen daran können nicht gespeichert werden:
%1</translation>
    </message>
    <message>
        <source>Post Options</source>
        <translation>Beiträge</translation>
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
    <message>
        <source>URL list</source>
        <translation>URL-Liste</translation>
    </message>
    <message>
        <source>A web address: Add stores it; Add From URL and Add From Single URL collect the links of its site or of this one page</source>
        <translation>Eine Webadresse: „Hinzufügen“ speichert sie; „Von URL hinzufügen“ und „Von einzelner URL hinzufügen“ sammeln die Links ihrer Website oder nur dieser einen Seite</translation>
    </message>
    <message>
        <source>Collect the addresses of the whole site, starting at this page</source>
        <translation>Die Adressen der ganzen Website sammeln, beginnend mit dieser Seite</translation>
    </message>
    <message>
        <source>Add the links of this one page</source>
        <translation>Die Links nur dieser einen Seite hinzufügen</translation>
    </message>
    <message>
        <source>Add the addresses of a text file, one a line</source>
        <translation>Die Adressen aus einer Textdatei hinzufügen, eine pro Zeile</translation>
    </message>
    <message>
        <source>Delete the selected addresses (Undo brings them back)</source>
        <translation>Die ausgewählten Adressen löschen (Rückgängig holt sie zurück)</translation>
    </message>
    <message>
        <source>Bring back the addresses of the last Delete, with their visit dates</source>
        <translation>Die Adressen des letzten Löschens mit ihren Besuchsdaten zurückholen</translation>
    </message>
    <message>
        <source>Show the post the selected address would give, without publishing it</source>
        <translation>Den Beitrag zeigen, den die ausgewählte Adresse ergäbe, ohne ihn zu veröffentlichen</translation>
    </message>
    <message>
        <source>Select the addresses not selected, and only those</source>
        <translation>Die nicht ausgewählten Adressen auswählen, und nur diese</translation>
    </message>
    <message>
        <source>Select the addresses already posted (with a Last Visit date)</source>
        <translation>Die schon veröffentlichten Adressen auswählen (mit einem Datum unter Letzter Besuch)</translation>
    </message>
    <message>
        <source>Sorting URLs...</source>
        <translation>URLs werden sortiert...</translation>
    </message>
</context>
</TS>
