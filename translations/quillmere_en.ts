<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
    <name>qm::app::UrlPage</name>
    <message numerus="yes">
        <source>robots.txt kept %n page(s) out</source>
        <translation>
            <numerusform>robots.txt kept %n page out</numerusform>
            <numerusform>robots.txt kept %n pages out</numerusform>
        </translation>
    </message>
</context>
</TS>
