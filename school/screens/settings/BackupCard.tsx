import { DatabaseBackup, RotateCcw } from "lucide-react";
import { useState } from "react";
import { Button, Card, errorText } from "../../../shell/kit";
import type { NotifyType } from "../../../shell/page/screenProps";
import { backupToFile, restoreFromFile } from "./maintenance";

const restoreQuestion =
  "Restaurer cette sauvegarde ? Les données actuelles seront remplacées et l’application redémarrera. " +
  "Une copie de sécurité automatique sera conservée.";

type BackupCardProps = { notify: (message: string, type?: NotifyType) => void; isDirector: boolean };

// Backup for every role; restore for the director only, since a restore replaces the accounts too.
export function BackupCard({ notify, isDirector }: BackupCardProps) {
  const [busy, setBusy] = useState(false);

  const backup = async () => {
    setBusy(true);
    try {
      if (await backupToFile()) notify("Sauvegarde complète créée avec succès.");
    } catch (error) {
      notify(errorText(error), "error");
    } finally {
      setBusy(false);
    }
  };

  const restore = async () => {
    if (!window.confirm(restoreQuestion)) return;
    setBusy(true);
    try {
      // A restore under way restarts the program: the buttons stay disabled until then.
      if (!(await restoreFromFile())) setBusy(false);
    } catch (error) {
      notify(errorText(error), "error");
      setBusy(false);
    }
  };

  return (
    <Card
      title="Sauvegarde et restauration"
      subtitle="La sauvegarde contient la base SQLite complète : élèves, notes, paiements, paramètres, photos et utilisateurs."
    >
      <div className="backup-actions">
        <div className="notice info">
          {isDirector
            ? "La restauration vérifie le fichier SQLite, conserve automatiquement une copie de la base actuelle, puis " +
              "redémarre l’application."
            : "La restauration d’une sauvegarde est réservée au directeur."}
        </div>
        <div className="form-actions left">
          <Button type="button" icon={DatabaseBackup} disabled={busy} onClick={() => void backup()}>
            {busy ? "Traitement…" : "Créer une sauvegarde"}
          </Button>
          {isDirector ? (
            <Button type="button" variant="secondary" icon={RotateCcw} disabled={busy} onClick={() => void restore()}>
              Restaurer une sauvegarde
            </Button>
          ) : null}
        </div>
      </div>
    </Card>
  );
}
