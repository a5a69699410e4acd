<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<!-- Cases for scripts/check-french-typography: each translation whose comment starts with "wrong"
     must be reported, and only those. -->
<context>
    <name>Cases</name>
    <message>
        <source>case 1</source>
        <comment>right: narrow no-break space before ? ! ;</comment>
        <translation>Voulez-vous réessayer ? Oui ! Non ; peut-être</translation>
    </message>
    <message>
        <source>case 2</source>
        <comment>right: no-break space before :</comment>
        <translation>Dossier : %1</translation>
    </message>
    <message>
        <source>case 3</source>
        <comment>right: entity for the no-break space</comment>
        <translation>Votre version&amp;nbsp;: %1</translation>
    </message>
    <message>
        <source>case 4</source>
        <comment>right: markup attributes are no text</comment>
        <translation>&lt;span style=" font-weight:600; color:#000;"&gt;%1&lt;/span&gt; : &lt;b&gt;ok&lt;/b&gt;</translation>
    </message>
    <message>
        <source>case 5</source>
        <comment>right: an address is no text</comment>
        <translation>Voir https://example.com/page?x=1;y=2 ou ftp://h:21/</translation>
    </message>
    <message>
        <source>case 6</source>
        <comment>right: a time and placeholders</comment>
        <translation>à 12:30, %1:%2, C:\Cartes</translation>
    </message>
    <message>
        <source>case 7</source>
        <comment>right: ?! takes one space</comment>
        <translation>Vraiment ?!</translation>
    </message>
    <message>
        <source>case 8</source>
        <comment>right: appended after a name</comment>
        <translation> : &lt;b&gt;Désinstallée&lt;/b&gt;</translation>
    </message>
    <message>
        <source>case 9</source>
        <comment>wrong: plain space before ?</comment>
        <translation>Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>case 10</source>
        <comment>wrong: plain space before !</comment>
        <translation>Merci !</translation>
    </message>
    <message>
        <source>case 11</source>
        <comment>wrong: plain space before ;</comment>
        <translation>réessayez ; plus tard</translation>
    </message>
    <message>
        <source>case 12</source>
        <comment>wrong: plain space before :</comment>
        <translation>Dossier : %1</translation>
    </message>
    <message>
        <source>case 13</source>
        <comment>wrong: no space before ?</comment>
        <translation>Réessayer?</translation>
    </message>
    <message>
        <source>case 14</source>
        <comment>wrong: no space before : then a space</comment>
        <translation>Dossier: %1</translation>
    </message>
    <message>
        <source>case 15</source>
        <comment>wrong: wide no-break space before ?</comment>
        <translation>Réessayer ?</translation>
    </message>
    <message>
        <source>case 16</source>
        <comment>wrong: narrow no-break space before :</comment>
        <translation>Dossier : %1</translation>
    </message>
    <message>
        <source>case 17</source>
        <comment>wrong: plain space before ? after markup</comment>
        <translation>Voulez-vous &lt;b&gt;%1&lt;/b&gt; ?</translation>
    </message>
    <message>
        <source>case 18</source>
        <comment>wrong: appended text starts with a plain space</comment>
        <translation> : &lt;b&gt;Désinstallée&lt;/b&gt;</translation>
    </message>
    <message>
        <source>case 19</source>
        <comment>wrong: line break before ?</comment>
        <translation>Réessayer
?</translation>
    </message>
    <message>
        <source>case 20</source>
        <comment>wrong: entity for a plain-width space before ;</comment>
        <translation>un&amp;#32;; deux</translation>
    </message>
</context>
</TS>
