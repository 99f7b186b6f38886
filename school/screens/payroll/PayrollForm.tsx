import { Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button, Card, FormModal, SelectField, TextField, TextInput, formatAriary, invokeHost } from "../../../shell/kit";
import {
  draftArgs,
  newLine,
  teacherName,
  type LineDraft,
  type PayrollComputation,
  type PayrollDraft,
  type PayrollTeacher,
} from "./payrollTypes";

type LinesCardProps = {
  title: string;
  subtitle: string;
  placeholder: string;
  emptyText: string;
  lines: LineDraft[];
  onChange: (lines: LineDraft[]) => void;
};

function LinesCard({ title, subtitle, placeholder, emptyText, lines, onChange }: LinesCardProps) {
  const update = (key: string, change: Partial<LineDraft>) =>
    onChange(lines.map((line) => (line.key === key ? { ...line, ...change } : line)));
  return (
    <Card
      title={title}
      subtitle={subtitle}
      actions={
        <Button type="button" variant="secondary" icon={Plus} onClick={() => onChange([...lines, newLine()])}>
          Ajouter
        </Button>
      }
    >
      <div className="dynamic-fields">
        {lines.length === 0 ? <div className="dynamic-empty">{emptyText}</div> : null}
        {lines.map((line) => (
          <div key={line.key}>
            <TextInput
              type="text"
              value={line.label}
              placeholder={placeholder}
              onChange={(event) => update(line.key, { label: event.target.value })}
            />
            <TextInput
              type="number"
              min={0}
              value={line.amount}
              placeholder="Montant (Ar)"
              onChange={(event) => update(line.key, { amount: event.target.value })}
            />
            <Button
              type="button"
              variant="danger-ghost"
              icon={Trash2}
              title="Retirer"
              aria-label="Retirer"
              onClick={() => onChange(lines.filter((other) => other.key !== line.key))}
            />
          </div>
        ))}
      </div>
    </Card>
  );
}

// The live figures of the form: C++ computes them again at every change; an older answer that
// comes back late is dropped.
function usePreview(draft: PayrollDraft): PayrollComputation | null {
  const [computation, setComputation] = useState<PayrollComputation | null>(null);
  const latest = useRef(0);
  const argsJson = JSON.stringify(draftArgs(draft));
  useEffect(() => {
    const request = ++latest.current;
    invokeHost<PayrollComputation>("payroll.preview", JSON.parse(argsJson) as Record<string, unknown>).then(
      (answer) => {
        if (request === latest.current) setComputation(answer);
      },
      () => {
        if (request === latest.current) setComputation(null);
      },
    );
  }, [argsJson]);
  return computation;
}

export type PayrollFormProps = {
  draft: PayrollDraft;
  teachers: PayrollTeacher[];
  onChange: (draft: PayrollDraft) => void;
  onSubmit: () => unknown;
  onClose: () => void;
};

export function PayrollForm({ draft, teachers, onChange, onSubmit, onClose }: PayrollFormProps) {
  const pay = usePreview(draft);
  const set = (change: Partial<PayrollDraft>) => onChange({ ...draft, ...change });
  const chooseTeacher = (id: string) => {
    const teacher = teachers.find((t) => String(t.id) === id);
    set({ teacher_id: id, base_salary: String(teacher?.base_salary ?? 0) });
  };
  const amountField = (key: "base_salary" | "bonuses" | "allowances", label: string) => (
    <TextField label={label} type="number" min={0} step={1} value={draft[key]} onValue={(value) => set({ [key]: value })} />
  );
  const amount = (value: number | undefined) => formatAriary(value ?? 0);
  const minus = (value: number | undefined) => "- " + amount(value);

  return (
    <FormModal
      title="Calculer la paie"
      wide
      className="payroll-form"
      onClose={onClose}
      onSubmit={onSubmit}
      submitText="Enregistrer la paie"
      submitDisabled={draft.teacher_id === "" || draft.pay_month === ""}
    >
      <div className="form-grid">
        <SelectField
          label="Professeur"
          required
          value={draft.teacher_id}
          onValue={chooseTeacher}
          placeholder="Sélectionner…"
          choices={teachers}
          choiceValue={(teacher) => String(teacher.id)}
          choiceLabel={teacherName}
        />
        <TextField label="Mois" type="month" required value={draft.pay_month} onValue={(pay_month) => set({ pay_month })} />
        {amountField("base_salary", "Salaire de base")}
        {amountField("bonuses", "Primes")}
        {amountField("allowances", "Indemnités / avantages")}
      </div>

      <LinesCard
        title="Autres primes ou avantages"
        subtitle="Ajoutez autant de lignes que nécessaire."
        placeholder="Libellé : prime de transport…"
        emptyText="Aucun avantage supplémentaire."
        lines={draft.otherEarnings}
        onChange={(otherEarnings) => set({ otherEarnings })}
      />
      <LinesCard
        title="Autres déductions"
        subtitle="En plus de la CNaPS, de l’OSTIE et de l’IRSA."
        placeholder="Libellé : avance, retenue…"
        emptyText="Aucune déduction supplémentaire."
        lines={draft.otherDeductions}
        onChange={(otherDeductions) => set({ otherDeductions })}
      />

      <div className="payroll-switches">
        {(
          [
            ["useCnaps", "CNaPS"],
            ["useOstie", "OSTIE"],
            ["useIrsa", "IRSA"],
          ] as const
        ).map(([key, label]) => (
          <label key={key} className="toggle-row">
            <input type="checkbox" checked={draft[key]} onChange={(event) => set({ [key]: event.target.checked })} />
            {label}
          </label>
        ))}
      </div>

      <div className="payroll-preview">
        <div>
          <span>Salaire brut</span>
          <strong>{amount(pay?.gross)}</strong>
        </div>
        <div>
          <span>CNaPS salarié</span>
          <strong>{minus(pay?.cnapsEmployee)}</strong>
        </div>
        <div>
          <span>OSTIE salarié</span>
          <strong>{minus(pay?.ostieEmployee)}</strong>
        </div>
        <div>
          <span>IRSA</span>
          <strong>{minus(pay?.irsa)}</strong>
        </div>
        <div>
          <span>Autres déductions</span>
          <strong>{minus(pay?.otherDeductions)}</strong>
        </div>
        <div className="highlight">
          <span>Net à payer</span>
          <strong>{amount(pay?.net)}</strong>
        </div>
      </div>

    </FormModal>
  );
}
