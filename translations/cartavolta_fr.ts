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
    <name>CloseGarminPage</name>
    <message>
        <source>Closing Garmin BaseCamp and looking for the map installed on your %1...</source>
        <translation>Fermeture de Garmin BaseCamp et recherche de la cartographie installée sur votre %1…</translation>
    </message>
    <message>
        <source>Install Map on %1?</source>
        <translation>Installer la cartographie sur votre %1 ?</translation>
    </message>
    <message>
        <source>Would you like to install the map on your %1 without having to insert the preprogrammed card every time?</source>
        <translation>Souhaitez-vous installer la cartographie sur votre %1 pour ne plus avoir à insérer la carte préprogrammée à chaque fois ?</translation>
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
    <name>ComboBox</name>
    <message>
        <source>No drive detected</source>
        <translation>Aucune carte détectée</translation>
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
</context>
<context>
    <name>DownloadBaseCampPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Downloading Garmin BaseCamp...&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Téléchargement de Garmin BaseCamp…&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Not enough free space on main drive for download and installation.</source>
        <translation>Espace libre insuffisant sur le disque principal pour le téléchargement et l’installation.</translation>
    </message>
    <message>
        <source>Download failed. Would you like to try again?</source>
        <translation>Le téléchargement a échoué. Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>Verifying downloaded installer...</source>
        <translation>Vérification du programme d’installation téléchargé…</translation>
    </message>
    <message>
        <source>The downloaded installer is corrupt.</source>
        <translation>Le programme d’installation téléchargé est corrompu.</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
</context>
<context>
    <name>DownloadGPSDataPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Downloading&lt;br/&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;...&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Téléchargement en cours :&lt;br/&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;…&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Not enough free space on main drive for download and unpacking.</source>
        <translation>Espace libre insuffisant sur le disque principal pour le téléchargement et la décompression.</translation>
    </message>
    <message>
        <source>The download of &lt;b&gt;%1&lt;/b&gt; failed.
Would you like to try again?</source>
        <translation>Le téléchargement a échoué : &lt;b&gt;%1&lt;/b&gt;.
Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>Your map comes with &lt;b&gt;%1&lt;/b&gt;. Would you like to download them to your %2?</source>
        <translation>Votre cartographie est accompagnée des données suivantes : &lt;b&gt;%1&lt;/b&gt;. Voulez-vous les télécharger sur votre %2 ?</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>NON MERCI</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>The downloaded data is corrupt. Would you like to try downloading again?</source>
        <translation>Les données téléchargées sont corrompues. Voulez-vous les télécharger de nouveau ?</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to unpack the data.
Free some space, then choose YES to try again.</source>
        <translation>Il n’y a pas assez d’espace libre sur %1 pour décompresser les données.
Libérez de l’espace, puis choisissez OUI pour réessayer.</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
</context>
<context>
    <name>DownloadMapPCPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Downloading map(s)...&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Téléchargement de la cartographie…&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Download failed. Would you like to try again?</source>
        <translation>Le téléchargement a échoué. Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>Verifying downloaded map...</source>
        <translation>Vérification de la cartographie téléchargée…</translation>
    </message>
    <message>
        <source>Extracting map files...</source>
        <translation>Extraction des fichiers de la cartographie…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>The downloaded map is corrupt. Would you like to try downloading again?</source>
        <translation>La cartographie téléchargée est corrompue. Voulez-vous la télécharger de nouveau ?</translation>
    </message>
    <message>
        <source>Installing downloaded map...</source>
        <translation>Installation de la cartographie téléchargée…</translation>
    </message>
    <message>
        <source>The downloaded map could not be installed. Your installed map has been left as it was.</source>
        <translation>La cartographie téléchargée n’a pas pu être installée. La cartographie déjà installée n’a pas été modifiée.</translation>
    </message>
    <message>
        <source>Not enough free space on main drive for download and installation.&lt;br/&gt;Map folder: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Espace libre insuffisant sur le disque principal pour le téléchargement et l’installation.&lt;br/&gt;Dossier des cartes : &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>There is not enough free space on &lt;b&gt;%1&lt;/b&gt; to unpack the map. Free some space and try again.</source>
        <translation>Il n’y a pas assez d’espace libre sur &lt;b&gt;%1&lt;/b&gt; pour décompresser la cartographie. Libérez de l’espace, puis réessayez.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>RÉESSAYER</translation>
    </message>
</context>
<context>
    <name>DownloadMapSDPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Downloading new map for&lt;br/&gt;preprogrammed card...&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Téléchargement de la nouvelle cartographie&lt;br/&gt;pour votre carte préprogrammée…&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Not enough free space on main drive for download to temporary location.&lt;br/&gt;Temporary location: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Espace libre insuffisant sur le disque principal pour le téléchargement dans le dossier temporaire.&lt;br/&gt;Dossier temporaire : &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download failed. Would you like to try again?</source>
        <translation>Le téléchargement a échoué. Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>Not enough free space on selected drive.</source>
        <translation>Espace libre insuffisant sur la carte microSD choisie.</translation>
    </message>
    <message>
        <source>Verifying downloaded map...</source>
        <translation>Vérification de la cartographie téléchargée…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>The downloaded map is corrupt. Would you like to try downloading again?</source>
        <translation>La cartographie téléchargée est corrompue. Voulez-vous la télécharger de nouveau ?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
    <message>
        <source>Transferring new map to preprogrammed card...</source>
        <translation>Transfert de la nouvelle cartographie vers la carte préprogrammée…</translation>
    </message>
    <message>
        <source>Verifying the map on the card...</source>
        <translation>Vérification de la cartographie copiée sur la carte préprogrammée…</translation>
    </message>
    <message>
        <source>The transfer to preprogrammed card failed. Would you like to try again?</source>
        <translation>Le transfert vers la carte préprogrammée a échoué. Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>The selected drive can no longer be found.&lt;br/&gt;&lt;br/&gt;Please insert your preprogrammed card again, then select it in the list.</source>
        <translation>Le lecteur sélectionné est introuvable.&lt;br/&gt;&lt;br/&gt;Veuillez insérer de nouveau votre carte préprogrammée, puis la sélectionner dans la liste.</translation>
    </message>
    <message>
        <source>The free space on the selected drive cannot be read.&lt;br/&gt;&lt;br/&gt;Please check that your preprogrammed card is inserted properly, then select it again.</source>
        <translation>L’espace libre du lecteur sélectionné ne peut pas être lu.&lt;br/&gt;&lt;br/&gt;Veuillez vérifier que votre carte préprogrammée est bien insérée, puis la sélectionner de nouveau.</translation>
    </message>
</context>
<context>
    <name>EjectSDPage</name>
    <message>
        <source>Please eject your preprogrammed card or device.</source>
        <translation>Veuillez éjecter votre carte préprogrammée ou votre appareil.</translation>
    </message>
    <message>
        <source>If you'd like to fully install the map onto your computer in order to always have access to it, please do not close the application. Instructions will follow once the microSD card is ejected from your computer.</source>
        <translation>Si vous souhaitez installer complètement la cartographie sur votre ordinateur pour y avoir toujours accès, ne fermez pas l’application. Les instructions suivront une fois la carte microSD éjectée de votre ordinateur.</translation>
    </message>
</context>
<context>
    <name>GPSDataExtractedPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt; was successfully extracted to your Downloads folder on your %2.&lt;/p&gt;&lt;p&gt;Next, you need to import them into Garmin BaseCamp.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Les données &lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt; ont été extraites dans le dossier Téléchargements de votre %2.&lt;/p&gt;&lt;p&gt;Il vous reste à les importer dans Garmin BaseCamp.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>How to Import?</source>
        <translation>Comment importer ?</translation>
    </message>
    <message>
        <source>A file named %1 was already in your Downloads folder and has been kept; the new one was saved as %2.</source>
        <translation>Un fichier nommé %1 se trouvait déjà dans votre dossier Téléchargements et a été conservé ; le nouveau a été enregistré sous le nom %2.</translation>
    </message>
    <message>
        <source>Files of the same names were already in your Downloads folder and have been kept; the new ones were saved as %1.</source>
        <translation>Des fichiers portant les mêmes noms se trouvaient déjà dans votre dossier Téléchargements et ont été conservés ; les nouveaux ont été enregistrés sous les noms %1.</translation>
    </message>
    <message>
        <source>%1 files of the same names were already in your Downloads folder and have been kept; the new ones were saved beside them with a number added to their names.</source>
        <translation>%1 fichiers portant les mêmes noms se trouvaient déjà dans votre dossier Téléchargements et ont été conservés ; les nouveaux ont été enregistrés à côté, avec un numéro ajouté à leur nom.</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>HighSpeedConnectionRequiredPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please note that a high speed Internet connection is required to use this application.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Veuillez noter qu’une connexion Internet haut débit est nécessaire pour utiliser cette application.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
    <name>InformNewPCVersionPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;p&gt;on your %2 is now at version &lt;span style=" font-weight:600;"&gt;%3&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;p&gt;sur votre %2 est maintenant en version &lt;span style=" font-weight:600;"&gt;%3&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>InformNewSDVersionPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your preprogrammed card of&lt;/p&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;p&gt; is now at version %2.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Votre carte préprogrammée&lt;/p&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;p&gt; est maintenant en version %2.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>InsertSDPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please insert the&lt;br/&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;br/&gt;preprogrammed card in your computer&lt;br/&gt;and select it from the device(s) below&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Veuillez insérer la carte préprogrammée&lt;br/&gt;&lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;br/&gt;dans votre ordinateur, puis la&lt;br/&gt;sélectionner dans la liste ci-dessous&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Need Help?</source>
        <translation>Besoin d’aide ?</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Carte :</translation>
    </message>
    <message>
        <source>CONTINUE ≻</source>
        <translation>CONTINUER ≻</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>This Is Your GPS</source>
        <translation>Vous avez choisi votre GPS</translation>
    </message>
    <message>
        <source>The selected device is your GPS, not your preprogrammed card.&lt;br/&gt;&lt;br/&gt;Please remove the &lt;b&gt;microSD card&lt;/b&gt; from your GPS, insert it in your computer (with an adapter or card reader if needed), then select it in the list.</source>
        <translation>L’appareil choisi est votre GPS, et non votre carte préprogrammée.&lt;br/&gt;&lt;br/&gt;Retirez la &lt;b&gt;carte microSD&lt;/b&gt; de votre GPS, insérez-la dans votre ordinateur (avec un adaptateur ou un lecteur de cartes au besoin), puis sélectionnez-la dans la liste.</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Please disable read-only mode.</source>
        <translation>Veuillez désactiver le mode lecture seule.</translation>
    </message>
</context>
<context>
    <name>InstallBaseCampPage</name>
    <message>
        <source>Install Garmin BaseCamp</source>
        <translation>Installer Garmin BaseCamp</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The Garmin BaseCamp installer has just been launched.&lt;br/&gt;If the installer did not automatically launch, please run it from the Downloads folder.&lt;/p&gt;&lt;p&gt;Please follow the steps in the Garmin BaseCamp installer.&lt;/p&gt;&lt;p&gt;Once installed, please come back to this window and click &lt;span style=" font-weight:600;"&gt;Continue&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Le programme d’installation de Garmin BaseCamp vient d’être lancé.&lt;br/&gt;S’il ne s’est pas ouvert automatiquement, lancez-le depuis le dossier Téléchargements.&lt;/p&gt;&lt;p&gt;Suivez les étapes du programme d’installation de Garmin BaseCamp.&lt;/p&gt;&lt;p&gt;Une fois l’installation terminée, revenez à cette fenêtre et cliquez sur &lt;span style=" font-weight:600;"&gt;Continuer&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>CONTINUE ≻</source>
        <translation>CONTINUER ≻</translation>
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
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Souhaitez-vous installer ou mettre à jour&lt;br/&gt;vos cartes, ou choisir les cartes à&lt;br/&gt;désinstaller de votre %1 ?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>MajorReleaseAvailablePage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A new major release is available for your map.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Une nouvelle version majeure de votre cartographie est disponible.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;Your version: &lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;br/&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;Available version: &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;Votre version : &lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;br/&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;Version disponible : &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>What's changed?</source>
        <translation>Quoi de neuf ?</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>IGNORER</translation>
    </message>
    <message>
        <source>LEARN MORE ≻</source>
        <translation>EN SAVOIR PLUS ≻</translation>
    </message>
    <message>
        <source>Transfer To GPS</source>
        <translation>Transfert vers le GPS</translation>
    </message>
    <message>
        <source>Would you like to transfer your map(s) now to your GPS using Garmin MapInstall? You can always do so later.</source>
        <translation>Voulez-vous transférer dès maintenant vos cartes vers votre GPS avec Garmin MapInstall ? Vous pourrez aussi le faire plus tard.</translation>
    </message>
    <message>
        <source>SKIP</source>
        <comment>declines the offer to transfer now</comment>
        <translation>NON MERCI</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
</context>
<context>
    <name>NeedHelpDialog</name>
    <message>
        <source>NEED HELP?</source>
        <translation>BESOIN D’AIDE ?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Need help?</source>
        <translation>Besoin d’aide ?</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>NoPCUpdatesAvailablePage</name>
    <message>
        <source>Your map is already
up to date on your %1.</source>
        <translation>Votre carte est déjà
à jour sur votre %1.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your version: &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;Available version: &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Votre version : &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;Version disponible : &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>REINSTALL MAP</source>
        <translation>RÉINSTALLER LA CARTE</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>NoSDUpdatesAvailablePage</name>
    <message>
        <source>Your map is already
up to date on your preprogrammed card.</source>
        <translation>Votre cartographie est déjà à jour
sur votre carte préprogrammée.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your version: &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;Available version: &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Votre version : &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;Version disponible : &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>REINSTALL MAP</source>
        <translation>RÉINSTALLER</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
    <message>
        <source>No map was found
on your preprogrammed card.</source>
        <translation>Aucune cartographie n’a été trouvée
sur votre carte préprogrammée.</translation>
    </message>
    <message>
        <source>The map on your preprogrammed card
is incomplete or damaged.</source>
        <translation>La cartographie de votre carte
préprogrammée est incomplète ou endommagée.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Available version: &lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Version disponible : &lt;span style=" font-weight:600;"&gt;%1&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>INSTALL MAP</source>
        <translation>INSTALLER LA CARTOGRAPHIE</translation>
    </message>
</context>
<context>
    <name>PCUpdatesAvailablePage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;An update is available for&lt;br/&gt;your map on your %1.&lt;br/&gt;&lt;/p&gt;&lt;p&gt;     Your version: &lt;span style=" font-weight:600;"&gt;%2&lt;br/&gt;&lt;/span&gt;     Available version: &lt;span style=" font-weight:600;"&gt;%3&lt;/span&gt;&lt;/p&gt;&lt;p&gt;&lt;span style=" text-decoration: underline;"&gt;Please note&lt;/span&gt; that download and installation may take many hours. You won't be able to interrupt the process.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Une mise à jour est disponible pour&lt;br/&gt;votre carte sur votre %1.&lt;br/&gt;&lt;/p&gt;&lt;p&gt;     Votre version : &lt;span style=" font-weight:600;"&gt;%2&lt;br/&gt;&lt;/span&gt;     Version disponible : &lt;span style=" font-weight:600;"&gt;%3&lt;/span&gt;&lt;/p&gt;&lt;p&gt;&lt;span style=" text-decoration: underline;"&gt;Veuillez noter&lt;/span&gt; que le téléchargement et l’installation peuvent prendre plusieurs heures, sans possibilité d’interruption.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>What's changed?</source>
        <translation>Quoi de neuf ?</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>IGNORER</translation>
    </message>
    <message>
        <source>UPDATE NOW ≻</source>
        <translation>METTRE À JOUR ≻</translation>
    </message>
</context>
<context>
    <name>PopupDialog</name>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Need Help?</source>
        <translation>Besoin d’aide ?</translation>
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
        <translation>Saisissez la clé de produit imprimée sur la fiche ou l’emballage de votre cartographie.</translation>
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
        <translation>VALIDER ≻</translation>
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
    <name>ProductsUninstalledPage</name>
    <message>
        <source>Maps Uninstalled from %1</source>
        <translation>Cartes désinstallées de votre %1</translation>
    </message>
    <message>
        <source>The following maps were attempted to be
uninstalled:</source>
        <translation>Nous avons tenté de désinstaller
les cartes suivantes :</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
    <message>
        <source>Uninstalled maps</source>
        <translation>Cartes désinstallées</translation>
    </message>
</context>
<context>
    <name>SDUpdatesAvailablePage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;An update is available for&lt;br/&gt;your map on your preprogrammed card.&lt;br/&gt;&lt;/p&gt;&lt;p&gt;     Your version: &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;     Available version: &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;p&gt;&lt;span style=" text-decoration: underline;"&gt;Please note&lt;/span&gt; that download and installation may take many hours. You won't be able to interrupt the process.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Une mise à jour de la cartographie est&lt;br/&gt;disponible pour votre carte préprogrammée.&lt;br/&gt;&lt;/p&gt;&lt;p&gt;     Votre version : &lt;span style=" font-weight:600;"&gt;%1&lt;br/&gt;&lt;/span&gt;     Version disponible : &lt;span style=" font-weight:600;"&gt;%2&lt;/span&gt;&lt;/p&gt;&lt;p&gt;&lt;span style=" text-decoration: underline;"&gt;Veuillez noter&lt;/span&gt; que le téléchargement et l’installation peuvent prendre plusieurs heures, sans possibilité d’interruption.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>What's changed?</source>
        <translation>Quoi de neuf ?</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>IGNORER</translation>
    </message>
    <message>
        <source>UPDATE NOW ≻</source>
        <translation>METTRE À JOUR ≻</translation>
    </message>
</context>
<context>
    <name>SelectProductsPage</name>
    <message>
        <source>Select Maps to Uninstall from %1</source>
        <translation>Cartes à désinstaller de votre %1</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
    <message>
        <source>UNINSTALL</source>
        <translation>DÉSINSTALLER</translation>
    </message>
    <message>
        <source>Installed maps</source>
        <translation>Cartes installées</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Cartavolta is already running</source>
        <translation>Cartavolta est déjà ouvert</translation>
    </message>
    <message>
        <source>Cartavolta is already open in another window. Only one can run at a time: please go on in the window that is open.</source>
        <translation>Cartavolta est déjà ouvert dans une autre fenêtre. Une seule peut fonctionner à la fois : veuillez continuer dans la fenêtre ouverte.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Replaced map not deleted</source>
        <translation>Ancienne cartographie non supprimée</translation>
    </message>
    <message>
        <source>The map that was replaced on your PC could not be deleted completely. What is left of it is still here:&lt;br/&gt;%1&lt;br/&gt;Cartavolta tries again every time it starts. You may also delete the folder yourself.</source>
        <translation>La cartographie remplacée sur votre PC n’a pas pu être entièrement supprimée. Ce qu’il en reste se trouve ici :&lt;br/&gt;%1&lt;br/&gt;Cartavolta réessaie à chaque démarrage. Vous pouvez aussi supprimer ce dossier vous-même.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ThankYouPage</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;span style=" font-weight:600;"&gt;Thank you for choosing Norvanta!&lt;/span&gt;&lt;/p&gt;&lt;p align="center"&gt;Make sure to check out these&lt;br/&gt;resources:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;span style=" font-weight:600;"&gt;Merci d’avoir choisi Norvanta !&lt;/span&gt;&lt;/p&gt;&lt;p align="center"&gt;N’oubliez pas de consulter ces&lt;br/&gt;ressources :&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
        <translation>Centre d’aide</translation>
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
    <name>TransferToGPS2Page</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Transfer To GPS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Transfert vers le GPS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Maps are transferred to your GPS unit using Garmin MapInstall.&lt;/p&gt;&lt;p&gt;Please connect your GPS unit to your computer and click &lt;span style=" font-weight:600;"&gt;Next&lt;/span&gt; to open up Garmin MapInstall.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Les cartes sont transférées vers votre GPS avec Garmin MapInstall.&lt;/p&gt;&lt;p&gt;Branchez votre GPS sur votre ordinateur, puis cliquez sur &lt;span style=" font-weight:600;"&gt;Suivant&lt;/span&gt; pour ouvrir Garmin MapInstall.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Need Help?</source>
        <translation>Besoin d’aide ?</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>IGNORER</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>TransferToGPS3Page</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Transfer To GPS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Transfert vers le GPS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Garmin MapInstall has just been launched.&lt;br/&gt;If Garmin MapInstall did not automatically launch, please run it from the %1.&lt;/p&gt;&lt;p&gt;Please follow the steps in Garmin MapInstall to transfer the map to your GPS unit.&lt;/p&gt;&lt;p&gt;Once transfer is complete, please come back to this window and click &lt;span style=" font-weight:600;"&gt;Continue&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Garmin MapInstall vient d’être lancé.&lt;br/&gt;S’il ne s’est pas ouvert automatiquement, lancez-le depuis le %1.&lt;/p&gt;&lt;p&gt;Suivez les étapes de Garmin MapInstall pour transférer la cartographie vers votre GPS.&lt;/p&gt;&lt;p&gt;Une fois le transfert terminé, revenez à cette fenêtre et cliquez sur &lt;span style=" font-weight:600;"&gt;Continuer&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>CONTINUE ≻</source>
        <translation>CONTINUER ≻</translation>
    </message>
    <message>
        <source>Start Menu</source>
        <translation>menu Démarrer</translation>
    </message>
</context>
<context>
    <name>UninstallingPage</name>
    <message>
        <source>Uninstalling Maps from %1</source>
        <translation>Désinstallation des cartes de votre %1</translation>
    </message>
    <message>
        <source>One moment please.
We are uninstalling your map(s)...</source>
        <translation>Veuillez patienter.
Désinstallation de vos cartes en cours…</translation>
    </message>
    <message>
        <source>: &lt;b&gt;Success&lt;/b&gt;</source>
        <translation> : &lt;b&gt;Désinstallée&lt;/b&gt;</translation>
    </message>
    <message>
        <source>: &lt;font color="red"&gt;Error (Maybe it is protected?)&lt;/font&gt;</source>
        <translation> : &lt;font color="red"&gt;Erreur (elle est peut-être protégée ?)&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Map being removed</source>
        <translation>Carte en cours de suppression</translation>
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
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Certains micrologiciels anciens ne prennent pas en charge nos cartographies et peuvent comporter des bogues corrigés depuis.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Update GPS Firmware</source>
        <translation>Mettre à jour le micrologiciel</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
</context>
<context>
    <name>ViewMapOnPCPage</name>
    <message>
        <source>View Map on %1?</source>
        <translation>Voir la cartographie sur votre %1 ?</translation>
    </message>
    <message>
        <source>Would you like to be able to view your preprogrammed card on your %1 in Garmin BaseCamp?</source>
        <translation>Souhaitez-vous pouvoir consulter la cartographie de votre carte préprogrammée sur votre %1 dans Garmin BaseCamp ?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
    <message>
        <source>SKIP</source>
        <translation>IGNORER</translation>
    </message>
</context>
<context>
    <name>NetworkFailure</name>
    <message>
        <source>Error transferring %1 - server replied: %2</source>
        <translation>Erreur lors du transfert de %1 - le serveur a répondu : %2</translation>
    </message>
    <message>
        <source>The Norvanta service did not answer; try again later.</source>
        <translation>Le service Norvanta n’a pas répondu ; réessayez plus tard.</translation>
    </message>
    <message>
        <source>No secure connection to the Norvanta service could be made. Check your computer's date and time, then try again.</source>
        <translation>Aucune connexion sécurisée au service Norvanta n’a pu être établie. Vérifiez la date et l’heure de votre ordinateur, puis réessayez.</translation>
    </message>
    <message>
        <source>The Norvanta service could not handle the request; try again later.</source>
        <translation>Le service Norvanta n’a pas pu traiter la demande ; réessayez plus tard.</translation>
    </message>
    <message>
        <source>Check your internet connection and try again.</source>
        <translation>Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
</context>
<context>
    <name>Popup</name>
    <message>
        <source>EXIT</source>
        <translation>QUITTER</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>≺ BACK</source>
        <translation>≺ RETOUR</translation>
    </message>
    <message>
        <source>Link Not Opened</source>
        <translation>Lien non ouvert</translation>
    </message>
    <message>
        <source>No web browser opened this address. You can copy it into a browser yourself:</source>
        <translation>Aucun navigateur web n’a ouvert cette adresse. Vous pouvez la copier vous-même dans un navigateur :</translation>
    </message>
    <message>
        <source>COPY ADDRESS</source>
        <translation>COPIER L’ADRESSE</translation>
    </message>
</context>
<context>
    <name>Illustration</name>
    <message>
        <source>Choice of language</source>
        <translation>Choix de la langue</translation>
    </message>
    <message>
        <source>Installing and removing maps</source>
        <translation>Installation et suppression de cartes</translation>
    </message>
    <message>
        <source>Product key</source>
        <translation>Clé de produit</translation>
    </message>
    <message>
        <source>Fast internet connection</source>
        <translation>Connexion Internet rapide</translation>
    </message>
    <message>
        <source>Map up to date</source>
        <translation>Cartographie à jour</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Download to the microSD card</source>
        <translation>Téléchargement vers la carte microSD</translation>
    </message>
    <message>
        <source>Ejecting the microSD card</source>
        <translation>Éjection de la carte microSD</translation>
    </message>
    <message>
        <source>Download to the PC</source>
        <translation>Téléchargement vers le PC</translation>
    </message>
    <message>
        <source>Removing maps</source>
        <translation>Suppression des cartes</translation>
    </message>
    <message>
        <source>Download of the planning program</source>
        <translation>Téléchargement du logiciel de planification</translation>
    </message>
    <message>
        <source>How to insert the microSD card into the card reader</source>
        <translation>Comment insérer la carte microSD dans le lecteur de cartes</translation>
    </message>
    <message>
        <source>How to slide the card's lock switch away from LOCK</source>
        <translation>Comment pousser le verrou de la carte microSD à l’opposé de LOCK</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Cartavolta logo</source>
        <translation>Logo Cartavolta</translation>
    </message>
</context>
<context>
    <name>BaseCampCheck</name>
    <message>
        <source>Garmin BaseCamp Required</source>
        <translation>Garmin BaseCamp requis</translation>
    </message>
    <message>
        <source>Garmin BaseCamp (version 4.6.2 or higher) must be installed on your %1 before you can install your map.</source>
        <translation>Garmin BaseCamp (version 4.6.2 ou plus récente) doit être installé sur votre %1 avant l’installation de votre cartographie.</translation>
    </message>
    <message>
        <source>NEXT ≻</source>
        <translation>SUIVANT ≻</translation>
    </message>
</context>
<context>
    <name>PageDownload</name>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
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
        <translation>temps restant : %1</translation>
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
    <message>
        <source>The file could not be written: the disk may be full. Free some space, then try again.</source>
        <translation>Le fichier n’a pas pu être enregistré : le disque est peut-être plein. Libérez de l’espace, puis réessayez.</translation>
    </message>
    <message>
        <source>The free space on the drive of &lt;b&gt;%1&lt;/b&gt; cannot be read.&lt;br/&gt;Please check that the drive is connected, then try again.</source>
        <translation>L’espace libre du lecteur de &lt;b&gt;%1&lt;/b&gt; ne peut pas être lu.&lt;br/&gt;Veuillez vérifier que le lecteur est connecté, puis réessayer.</translation>
    </message>
    <message>
        <source>The folder &lt;b&gt;%1&lt;/b&gt; could not be prepared for the download:&lt;br/&gt;%2&lt;br/&gt;&lt;br/&gt;Would you like to try again?</source>
        <translation>Le dossier &lt;b&gt;%1&lt;/b&gt; n’a pas pu être préparé pour le téléchargement :&lt;br/&gt;%2&lt;br/&gt;&lt;br/&gt;Voulez-vous réessayer ?</translation>
    </message>
    <message>
        <source>It cannot be written to.</source>
        <translation>Il n’est pas accessible en écriture.</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Téléchargé</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Temps restant</translation>
    </message>
</context>
<context>
    <name>ReportSender</name>
    <message>
        <source>Updating new map version information failed.</source>
        <translation>L’envoi des informations sur la nouvelle version de la cartographie a échoué.</translation>
    </message>
</context>
<context>
    <name>AccessibleNames</name>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
</context>
</TS>