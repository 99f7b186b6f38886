import { useState } from "react";
import { Card, FormModal, SelectField, TextField, errorText, useFormState } from "../kit";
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
  const { values: form, bind } = useFormState(() => initialForm(user));
  const [error, setError] = useState("");

  const submit = async () => {
    setError("");
    try {
      onDone(await updateProfile(form));
    } catch (failure) {
      setError(errorText(failure, "Mise à jour impossible."));
    }
  };

  return (
    <FormModal
      wide
      title={forced ? "Complétez obligatoirement votre profil" : "Mon profil et mon compte"}
      subtitle={
        forced
          ? "Ces renseignements sont requis avant d’accéder aux modules du logiciel."
          : "Vous pouvez modifier vos renseignements, votre nom d’utilisateur ou votre mot de passe."
      }
      closable={!forced}
      onClose={onClose}
      onSubmit={submit}
      submitText="Enregistrer le profil"
      error={error}
    >
      <div className="form-grid">
        <TextField label="Nom" required autoFocus {...bind("last_name")} />
        <TextField label="Prénom" required {...bind("first_name")} />
        <TextField label="Date de naissance" type="date" required {...bind("birth_date")} />
        <TextField label="Lieu de naissance" required {...bind("birth_place")} />
        <TextField label="Téléphone" {...bind("phone")} />
        <TextField label="Adresse e-mail" type="email" {...bind("email")} />
        <TextField label="Adresse" fieldClassName="span-2" {...bind("address")} />
      </div>
      <Card
        title="Sécurité du compte"
        subtitle="Le nom d’utilisateur et le mot de passe peuvent être modifiés ensemble ou séparément."
      >
        <div className="form-grid">
          <TextField label="Nom d’utilisateur" autoComplete="username" required {...bind("username")} />
          <SelectField label="Question secrète" required fieldClassName="span-2" {...bind("secret_question")}>
            <QuestionOptions />
          </SelectField>
          <TextField
            label="Nouvelle réponse secrète"
            hint={user.has_secret_answer ? "Laissez vide pour conserver la réponse actuelle." : "Obligatoire pour ce compte ancien."}
            autoComplete="off"
            {...bind("secret_answer")}
          />
          <div />
          <TextField
            label="Nouveau mot de passe"
            hint="Laissez vide pour conserver le mot de passe actuel."
            type="password"
            autoComplete="new-password"
            {...bind("new_password")}
          />
          <TextField
            label="Confirmer le nouveau mot de passe"
            type="password"
            autoComplete="new-password"
            {...bind("confirm_password")}
          />
        </div>
      </Card>
    </FormModal>
  );
}
