<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ChooseLanguagePage</name>
    <message>
        <source>Install or Update Your Map
Installez ou mettez à jour votre carte</source>
        <translation>Install or Update Your Map
Installez ou mettez à jour votre carte</translation>
    </message>
    <message>
        <source>Please choose your language.
Veuillez choisir votre langue.</source>
        <translation>Please choose your language.
Veuillez choisir votre langue.</translation>
    </message>
</context>
<context>
    <name>Core</name>
    <message>
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 hrs %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
</context>
<context>
    <name>NeedHelpDialog</name>
    <message>
        <source>NEED HELP?</source>
        <translation>BESOIN D’AIDE ?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PopupDialog</name>
    <message>
        <source>Need Help?</source>
        <translation>Besoin d’aide ?</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please note that download and installation may take many hours.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Veuillez noter que le téléchargement et l’installation peuvent prendre plusieurs heures.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>ProductInfo</name>
    <message>
        <source>Corrupted product info detected</source>
        <translation>Informations de produit corrompues</translation>
    </message>
</context>
</TS>