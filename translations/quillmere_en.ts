<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>qm::app::FeedsPage</name>
    <message numerus="yes">
        <source>Remove the %n selected subscription(s)? Their items stay in the URL list.</source>
        <translation>
            <numerusform>Remove the %n selected subscription? Its items stay in the URL list.</numerusform>
            <numerusform>Remove the %n selected subscriptions? Their items stay in the URL list.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new address(es) in the URL list; %1 of %2 feeds failed.</source>
        <translation>
            <numerusform>%n new address in the URL list; %1 of %2 feeds failed.</numerusform>
            <numerusform>%n new addresses in the URL list; %1 of %2 feeds failed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new subscription(s) imported.</source>
        <translation>
            <numerusform>%n new subscription imported.</numerusform>
            <numerusform>%n new subscriptions imported.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qm::app::TFMain</name>
    <message numerus="yes">
        <source>%n failure(s)</source>
        <translation>
            <numerusform>%n failure</numerusform>
            <numerusform>%n failures</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qm::app::TFGet</name>
    <message numerus="yes">
        <source>At most %n page(s)</source>
        <translation>
            <numerusform>At most %n page</numerusform>
            <numerusform>At most %n pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n link(s) deep</source>
        <translation>
            <numerusform>, %n link deep</numerusform>
            <numerusform>, %n links deep</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>robots.txt kept %n page(s) out</source>
        <translation>
            <numerusform>robots.txt kept %n page out</numerusform>
            <numerusform>robots.txt kept %n pages out</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qm::app::TFHistory</name>
    <message numerus="yes">
        <source>Reading the posting history... %n attempt(s)</source>
        <translation>
            <numerusform>Reading the posting history... %n attempt</numerusform>
            <numerusform>Reading the posting history... %n attempts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n posting attempt(s)</source>
        <translation>
            <numerusform>%n posting attempt</numerusform>
            <numerusform>%n posting attempts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Requeued %n URL(s)</source>
        <translation>
            <numerusform>Requeued %n URL</numerusform>
            <numerusform>Requeued %n URLs</numerusform>
        </translation>
    </message>
</context>
</TS>
