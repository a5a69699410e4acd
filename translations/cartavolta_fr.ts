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
    <name>DownloadEngine</name>
    <message>
        <source>%1 MB</source>
        <translation>%1 Mo</translation>
    </message>
    <message>
        <source>%1 / %2 MB,</source>
        <translation>%1 / %2 Mo,</translation>
    </message>
    <message>
        <source>stalled</source>
        <translation>bloqué</translation>
    </message>
    <message>
        <source>estimated time: %1</source>
        <translation>temps estimé : %1</translation>
    </message>
    <message>
        <source>calculating…</source>
        <translation>calcul en cours…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
</context>
<context>
    <name>HighSpeedConnectionRequiredPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please note that a high speed Internet connection is required to use this application.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Veuillez noter qu’une connexion Internet haute vitesse est nécessaire pour utiliser cette application.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
    <message>
        <source>&lt;p align="center"&gt;&lt;img src=":/images/attention.svg" width="58" height="50"&gt;&lt;/p&gt;&lt;p align="center"&gt;Your version of Cartavolta (%1) is no longer supported.&lt;/p&gt;&lt;p align="center"&gt;Please download version %2 to continue.&lt;/p&gt;</source>
        <translation>&lt;p align="center"&gt;&lt;img src=":/images/attention.svg" width="58" height="50"&gt;&lt;/p&gt;&lt;p align="center"&gt;Votre version de Cartavolta (%1) n’est plus prise en charge.&lt;/p&gt;&lt;p align="center"&gt;Veuillez télécharger la version %2 pour continuer.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>the latest</source>
        <translation>la plus récente</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Mise à jour requise</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>QUITTER</translation>
    </message>
    <message>
        <source>DOWNLOAD ≻</source>
        <translation>TÉLÉCHARGER ≻</translation>
    </message>
    <message>
        <source>&lt;p align="center"&gt;&lt;img src=":/images/info.svg" width="64" height="64"&gt;&lt;/p&gt;&lt;p align="center"&gt;A new version of Cartavolta (%2) is available. We encourage you to download it.&lt;/p&gt;&lt;p align="center"&gt;You can continue with your current version (%1) for now.&lt;/p&gt;</source>
        <translation>&lt;p align="center"&gt;&lt;img src=":/images/info.svg" width="64" height="64"&gt;&lt;/p&gt;&lt;p align="center"&gt;Une nouvelle version de Cartavolta (%2) est disponible. Nous vous invitons à la télécharger.&lt;/p&gt;&lt;p align="center"&gt;Vous pouvez continuer avec votre version actuelle (%1) pour le moment.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Mise à jour disponible</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>PLUS TARD</translation>
    </message>
</context>
<context>
    <name>InstallUpdateUninstallPage</name>
    <message>
        <source>UNINSTALL</source>
        <translation>DÉSINSTALLER</translation>
    </message>
    <message>
        <source>INSTALL / UPDATE</source>
        <translation>INSTALLER /
METTRE À JOUR</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Would you like to install/update your&lt;br/&gt;maps or select maps to uninstall from&lt;br/&gt;your %1?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Souhaitez-vous installer ou mettre à jour&lt;br/&gt;vos cartes, ou choisir les cartes à&lt;br/&gt;désinstaller de votre %1 ?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
<context>
    <name>ProductLookupPage</name>
    <message>
        <source>Enter the product key printed on your map's card or packaging.</source>
        <translation>Saisissez la clé de produit imprimée sur la fiche ou l’emballage de votre carte.</translation>
    </message>
    <message>
        <source>Product key</source>
        <translation>Clé de produit</translation>
    </message>
    <message>
        <source>XXXX-XXXX-XXXX</source>
        <translation>XXXX-XXXX-XXXX</translation>
    </message>
    <message>
        <source>SUBMIT ≻</source>
        <translation>ENVOYER ≻</translation>
    </message>
    <message>
        <source>Corrupted product info detected</source>
        <translation>Informations de produit corrompues</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&lt;p align="center"&gt;&lt;img src=":/images/info.svg" width="64" height="64"&gt;&lt;/p&gt;&lt;p align="center"&gt;%1&lt;/p&gt;</source>
        <translation>&lt;p align="center"&gt;&lt;img src=":/images/info.svg" width="64" height="64"&gt;&lt;/p&gt;&lt;p align="center"&gt;%1&lt;/p&gt;</translation>
    </message>
    <message>
        <source>CONTINUE ≻</source>
        <translation>CONTINUER ≻</translation>
    </message>
</context>
<context>
    <name>ThankYouPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;span style=" font-weight:600;"&gt;Thank you for choosing Norvanta!&lt;/span&gt;&lt;/p&gt;&lt;p align="center"&gt;Make sure to check out these&lt;br/&gt;resources:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;span style=" font-weight:600;"&gt;Merci d’avoir choisi Norvanta !&lt;/span&gt;&lt;/p&gt;&lt;p align="center"&gt;N’oubliez pas de consulter ces&lt;br/&gt;ressources :&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>★ Leave a Review</source>
        <translation>★ Laisser un avis</translation>
    </message>
    <message>
        <source>Open Garmin BaseCamp</source>
        <translation>Ouvrir Garmin BaseCamp</translation>
    </message>
    <message>
        <source>Learning Center</source>
        <translation>Centre d’apprentissage</translation>
    </message>
    <message>
        <source>Update Another Product</source>
        <translation>Mettre à jour un autre produit</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>QUITTER</translation>
    </message>
</context>
<context>
    <name>UpdateFirmwarePage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;IMPORTANT&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;IMPORTANT&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Before continuing, please remove any microSD card in your GPS unit and update your GPS firmware.</source>
        <translation>Avant de continuer, retirez toute carte microSD de votre GPS et mettez à jour son micrologiciel.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Certain older firmwares do not support our maps and may have bugs that have since been fixed.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Certains micrologiciels anciens ne prennent pas en charge nos cartes et peuvent comporter des bogues corrigés depuis.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Update GPS Firmware</source>
        <translation>Mettre à jour le GPS</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
    <message>
        <source>Garmin BaseCamp Required</source>
        <translation>Garmin BaseCamp requis</translation>
    </message>
    <message>
        <source>Garmin BaseCamp (version 4.6.2 or higher) must be installed on your %1 before you can install your map.</source>
        <translation>Garmin BaseCamp (version 4.6.2 ou plus récente) doit être installé sur votre %1 avant l’installation de votre carte.</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
</context>
</TS>