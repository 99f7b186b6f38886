import { useState, type FormEvent } from "react";
import { Button, Card, Field, Modal, SelectInput, TextInput, errorText } from "../kit";
import { secretQuestions, updateProfile, type ProfileForm } from "./accounts";
import { QuestionOptions } from "./LoginScreen";
import type { SessionUser } from "./screenProps";

export type ProfileModalProps = {
  user: SessionUser;
  forced: boolean;
  onDone: (user: SessionUser) => void;
  onClose: () => void;
};

function initialForm(user: SessionUser): ProfileForm {
  return {
    username: user.username ?? "",
    last_name: user.last_name ?? "",
    first_name: user.first_name ?? "",
    birth_date: user.birth_date ?? "",
    birth_place: user.birth_place ?? "",
    address: user.address ?? "",
    phone: user.phone ?? "",
    email: user.email ?? "",
    secret_question: user.secret_question || secretQuestions[0],
    secret_answer: "",
    new_password: "",
    confirm_password: "",
  };
}

// The signed-in user's profile and account. Forced, only a successful save ends it.
export function ProfileModal({ user, forced, onDone, onClose }: ProfileModalProps) {
  const [form, setForm] = useState(() => initialForm(user));
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const set = (key: keyof ProfileForm) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [key]: event.target.value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError("");
    try {
      onDone(await updateProfile(form));
    } catch (failure) {
      setError(errorText(failure, "Mise à jour impossible."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      wide
      title={forced ? "Complétez obligatoirement votre profil" : "Mon profil et mon compte"}
      subtitle={
        forced
          ? "Ces renseignements sont requis avant d’accéder aux modules du logiciel."
          : "Vous pouvez modifier vos renseignements, votre nom d’utilisateur ou votre mot de passe."
      }
      onClose={forced ? () => {} : onClose}
    >
      <form className="form-stack" onSubmit={submit}>
        {error ? <div className="form-error">{error}</div> : null}
        <div className="form-grid">
          <Field label="Nom" required>
            <TextInput name="last_name" required autoFocus value={form.last_name} onChange={set("last_name")} />
          </Field>
          <Field label="Prénom" required>
            <TextInput name="first_name" required value={form.first_name} onChange={set("first_name")} />
          </Field>
          <Field label="Date de naissance" required>
            <TextInput name="birth_date" type="date" required value={form.birth_date} onChange={set("birth_date")} />
          </Field>
          <Field label="Lieu de naissance" required>
            <TextInput name="birth_place" required value={form.birth_place} onChange={set("birth_place")} />
          </Field>
          <Field label="Téléphone">
            <TextInput name="phone" value={form.phone} onChange={set("phone")} />
          </Field>
          <Field label="Adresse e-mail">
            <TextInput name="email" type="email" value={form.email} onChange={set("email")} />
          </Field>
          <Field label="Adresse" className="span-2">
            <TextInput name="address" value={form.address} onChange={set("address")} />
          </Field>
        </div>
        <Card
          title="Sécurité du compte"
          subtitle="Le nom d’utilisateur et le mot de passe peuvent être modifiés ensemble ou séparément."
        >
          <div className="form-grid">
            <Field label="Nom d’utilisateur" required>
              <TextInput name="username" autoComplete="username" required value={form.username} onChange={set("username")} />
            </Field>
            <Field label="Question secrète" required className="span-2">
              <SelectInput name="secret_question" value={form.secret_question} onChange={set("secret_question")}>
                <QuestionOptions />
              </SelectInput>
            </Field>
            <Field
              label="Nouvelle réponse secrète"
              hint={user.has_secret_answer ? "Laissez vide pour conserver la réponse actuelle." : "Obligatoire pour ce compte ancien."}
            >
              <TextInput name="secret_answer" autoComplete="off" value={form.secret_answer} onChange={set("secret_answer")} />
            </Field>
            <div />
            <Field label="Nouveau mot de passe" hint="Laissez vide pour conserver le mot de passe actuel.">
              <TextInput
                name="new_password"
                type="password"
                autoComplete="new-password"
                value={form.new_password}
                onChange={set("new_password")}
              />
            </Field>
            <Field label="Confirmer le nouveau mot de passe">
              <TextInput
                name="confirm_password"
                type="password"
                autoComplete="new-password"
                value={form.confirm_password}
                onChange={set("confirm_password")}
              />
            </Field>
          </div>
        </Card>
        <div className="form-actions">
          {forced ? null : (
            <Button variant="ghost" type="button" onClick={onClose}>
              Annuler
            </Button>
          )}
          <Button type="submit" disabled={busy}>
            {busy ? "Enregistrement…" : "Enregistrer le profil"}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
