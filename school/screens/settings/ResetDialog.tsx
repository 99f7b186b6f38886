import { ShieldAlert } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Button, Modal, TextField } from "../../../shell/kit";

const confirmationWord = "REINITIALISER";

export function confirmsReset(typed: string): boolean {
  return typed.trim().toUpperCase() === confirmationWord;
}

type ResetDialogProps = {
  onReset: () => Promise<void>;
  onClose: () => void;
};

// The director's full reset, behind the typed word. A reset that succeeds restarts the program,
// so only a failure (reported by onReset) brings the dialog back to idle.
export function ResetDialog({ onReset, onClose }: ResetDialogProps) {
  const [typed, setTyped] = useState("");
  const [running, setRunning] = useState(false);
  const allowed = confirmsReset(typed) && !running;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!allowed) return;
    setRunning(true);
    try {
      await onReset();
    } catch {
      setRunning(false);
    }
  };

  return (
    <Modal title="Réinitialisation complète" subtitle="Cette action est irréversible." onClose={() => !running && onClose()}>
      <form className="form-stack" onSubmit={(event) => void submit(event)}>
        <div className="reset-warning">
          <ShieldAlert size={20} aria-hidden="true" />
          <div>
            <strong>Toutes les données seront supprimées</strong>
            <p>
              {"Élèves, professeurs, années scolaires, notes, présences, paiements, photos, paramètres et comptes de " +
                "connexion seront effacés. L’application redémarrera ensuite sur l’écran de connexion, où un nouveau " +
                "compte pourra être créé."}
            </p>
          </div>
        </div>
        <TextField
          label="Pour confirmer, saisissez exactement « REINITIALISER »"
          name="reset_word"
          required
          autoFocus
          autoComplete="off"
          disabled={running}
          value={typed}
          onValue={setTyped}
        />
        <div className="form-actions">
          <Button type="button" variant="ghost" disabled={running} onClick={onClose}>
            Annuler
          </Button>
          <Button type="submit" variant="danger" disabled={!allowed}>
            {running ? "Réinitialisation…" : "Effacer toutes les données"}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
