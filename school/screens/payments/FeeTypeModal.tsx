import { ClassPicker, FormModal, SelectField, TextField, errorText, invokeHost, useFormState } from "../../../shell/kit";
import type { AcademicYear, ScreenProps } from "../../../shell/page/screenProps";
import type { PaymentClass } from "./paymentTypes";

type FeeTypeForm = { classId: string; name: string; amount: string; frequency: string };
const blankForm: FeeTypeForm = { classId: "", name: "", amount: "0", frequency: "unique" };

const frequencies = [
  { id: "unique", name: "Unique" },
  { id: "mensuel", name: "Mensuel" },
  { id: "trimestriel", name: "Trimestriel" },
];

export type FeeTypeModalProps = {
  year: AcademicYear;
  classes: PaymentClass[];
  refresh: ScreenProps["refresh"];
  notify: ScreenProps["notify"];
  onClose: () => void;
};

// "Nouveau type de frais": a fee of one class of the viewed year.
export function FeeTypeModal({ year, classes, refresh, notify, onClose }: FeeTypeModalProps) {
  const { values: form, setValues: setForm, bind } = useFormState<FeeTypeForm>(blankForm);

  const save = async () => {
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
    <FormModal title="Nouveau type de frais" onClose={onClose} onSubmit={save} submitText="Créer pour cette classe">
      <ClassPicker required choices={classes} {...bind("classId")} name="class_id" />
      <TextField label="Libellé" required placeholder="Frais d'inscription" {...bind("name")} />
      <div className="form-grid">
        <TextField label="Montant indicatif (Ar)" type="number" min={0} step={1} {...bind("amount")} />
        <SelectField label="Fréquence" choices={frequencies} {...bind("frequency")} />
      </div>
    </FormModal>
  );
}
