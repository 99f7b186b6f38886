import { useState, type FormEvent } from "react";
import { Button, Field, Modal, SelectInput, TextInput, errorText, invokeHost } from "../../../shell/kit";
import type { AcademicYear, ScreenProps } from "../../../shell/page/screenProps";
import type { PaymentClass } from "./paymentTypes";

type FeeTypeForm = { classId: string; name: string; amount: string; frequency: string };
const blankForm: FeeTypeForm = { classId: "", name: "", amount: "0", frequency: "unique" };

export type FeeTypeModalProps = {
  year: AcademicYear;
  classes: PaymentClass[];
  refresh: ScreenProps["refresh"];
  notify: ScreenProps["notify"];
  onClose: () => void;
};

// "Nouveau type de frais": a fee of one class of the viewed year.
export function FeeTypeModal({ year, classes, refresh, notify, onClose }: FeeTypeModalProps) {
  const [form, setForm] = useState<FeeTypeForm>(blankForm);
  const edit = (key: keyof FeeTypeForm) => (value: string) => setForm((current) => ({ ...current, [key]: value }));

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const amount = Number(form.amount);
    try {
      await invokeHost("payments.createFeeType", {
        yearId: year.id,
        classId: form.classId ? Number(form.classId) : null,
        name: form.name,
        amount: form.amount.trim() !== "" && Number.isFinite(amount) ? amount : null,
        frequency: form.frequency,
      });
      setForm(blankForm);
      onClose();
      await refresh("Type de frais créé pour la classe.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  return (
    <Modal title="Nouveau type de frais" onClose={onClose}>
      <form className="form-stack" onSubmit={(event) => void save(event)}>
        <Field label="Classe" required>
          <SelectInput name="class_id" required value={form.classId} onChange={(event) => edit("classId")(event.target.value)}>
            <option value="">Sélectionner…</option>
            {classes.map((row) => (
              <option key={row.id} value={row.id}>
                {row.name}
              </option>
            ))}
          </SelectInput>
        </Field>
        <Field label="Libellé" required>
          <TextInput
            name="name"
            required
            placeholder="Frais d'inscription"
            value={form.name}
            onChange={(event) => edit("name")(event.target.value)}
          />
        </Field>
        <div className="form-grid">
          <Field label="Montant indicatif (Ar)">
            <TextInput
              name="amount"
              type="number"
              min={0}
              step={1}
              value={form.amount}
              onChange={(event) => edit("amount")(event.target.value)}
            />
          </Field>
          <Field label="Fréquence">
            <SelectInput name="frequency" value={form.frequency} onChange={(event) => edit("frequency")(event.target.value)}>
              <option value="unique">Unique</option>
              <option value="mensuel">Mensuel</option>
              <option value="trimestriel">Trimestriel</option>
            </SelectInput>
          </Field>
        </div>
        <div className="form-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Annuler
          </Button>
          <Button type="submit">Créer pour cette classe</Button>
        </div>
      </form>
    </Modal>
  );
}
